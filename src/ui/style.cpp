/*
 * Builds the style sheet text for buttons, frames and labels, and cuts a child widget to its
 * frame's rounded corners. The text builders only fill templates and leave colours as tokens such
 * as `@surface`; the functions that take a widget pass the result to set_themed_sheet, which ties
 * it to the theme. The corner mask works apart from the sheets, through an event filter on the
 * child.
 */
#include "ui/style.h"

#include <QEvent>
#include <QLabel>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>

#include "ui/shell_theme.h"

namespace mrv::ui {
namespace {

// Owned by the widget it watches, so it is deleted along with it. The mask is first set at the
// child's next move or resize, not on construction.
class CornerMask : public QObject {
public:
    CornerMask(QWidget* child, int radius) : QObject(child), radius_(radius) {
        child->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Move)
            apply(static_cast<QWidget*>(watched));
        return false;
    }

private:
    void apply(QWidget* child) const {
        QPainterPath inside;
        // The outline is built in the parent's coordinates. In a 200x100 parent with radius 12 it
        // runs from (1,1) to (199,99) with radius 11.
        inside.addRoundedRect(QRectF(child->parentWidget()->rect()).adjusted(1, 1, -1, -1),
                              radius_ - 1, radius_ - 1);
        // A mask is in the child's own coordinates, hence the shift by its position. For a child
        // at (1,60) the outline's top lands at -59, so only the lower corners are cut.
        child->setMask(QRegion(inside.translated(-child->pos()).toFillPolygon().toPolygon()));
    }

    int radius_;
};

}  // namespace

QString button_qss(const ButtonLook& look) {
    const QString border = look.border ? QString("1px solid %1").arg(*look.border) : "none";
    const QString align = look.align & Qt::AlignLeft ? "left" : "center";
    // The four strings fill %1 to %4 in one pass; each later arg() takes the lowest number left,
    // so the radius must come before the alignment.
    QString qss = QString(
                      "%1 { background: %2; color: %3; border: %4; border-radius: %5px;"
                      " text-align: %6; padding: 0 12px; }")
                      .arg(look.selector, look.bg, look.fg, border)
                      .arg(look.radius)
                      .arg(align);
    if (!look.hover.isEmpty())
        qss += QString(" %1:hover { background: %2; }").arg(look.selector, look.hover);
    // Last, so that it wins over the hover: a button that does nothing never looks as if it would.
    qss += QString(" %1:disabled { background: @surface2; color: @muted; }").arg(look.selector);
    return qss;
}

QString frame_qss(const QString& object_name, const QString& bg, int radius,
                  const std::optional<QString>& border) {
    return QString("#%1 { background: %2; border: %3; border-radius: %4px; }")
        .arg(object_name, bg, border ? QString("1px solid %1").arg(*border) : QString("none"))
        .arg(radius);
}

void set_label_colour(QLabel* label, const QString& colour) {
    set_themed_sheet(label, QString("color: %1; background: transparent;").arg(colour));
}

QWidget* make_frame(QWidget* parent, const QString& object_name, const QString& bg, int radius,
                    const std::optional<QString>& border) {
    auto* frame = new QWidget(parent);
    frame->setObjectName(object_name);
    frame->setAttribute(Qt::WA_StyledBackground);
    set_themed_sheet(frame, frame_qss(object_name, bg, radius, border));
    return frame;
}

void keep_within_corners(QWidget* child, int radius) {
    new CornerMask(child, radius);
}

}  // namespace mrv::ui
