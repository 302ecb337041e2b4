/*
 * Draws the whole control by hand, while QCheckBox keeps the checked state and handles input. Size
 * hint and painting use the same BOX and GAP, so the label is measured with the offset at which it
 * is drawn.
 */
#include "ui/check_box.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "ui/shell_theme.h"

namespace mrv::ui {
namespace {

constexpr int GAP = 8;

}  // namespace

CheckBox::CheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint when the mouse enters or leaves; paintEvent reads underMouse() and would
    // otherwise show a stale border.
    setAttribute(Qt::WA_Hover);
    // Painted from the current palette, so a theme switch only needs a repaint.
    connect(&shell_theme(), &ui::Theme::changed, this, [this] { update(); });
}

QSize CheckBox::sizeHint() const {
    const QFontMetrics metrics(font());
    return {BOX + GAP + metrics.horizontalAdvance(text()) + 2, std::max(BOX + 2, metrics.height())};
}

void CheckBox::paintEvent(QPaintEvent*) {
    const ui::Palette& c = shell_theme().shell();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel puts the one-pixel outline on whole pixels: at a height of 21 the rectangle
    // runs from 3.5 to 17.5, and its stroke covers rows 3 to 17, exactly BOX rows.
    const QRectF box(0.5, (height() - BOX) / 2.0 + 0.5, BOX - 1, BOX - 1);
    const bool checked = isChecked();
    const bool hover = underMouse();
    p.setPen(QPen(checked || hover ? c.accent : c.border, 1));
    p.setBrush(checked ? c.accent : c.bg_raised);
    p.drawRoundedRect(box, 4, 4);
    if (checked) {
        QPainterPath tick;
        tick.moveTo(box.left() + 3.5, box.center().y() + 0.5);
        tick.lineTo(box.left() + 6.2, box.bottom() - 3.8);
        tick.lineTo(box.right() - 3.2, box.top() + 4.0);
        p.setPen(QPen(c.text, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    }
    p.setPen(c.muted);
    p.setFont(font());
    p.drawText(QRect(BOX + GAP, 0, width() - BOX - GAP, height()), Qt::AlignLeft | Qt::AlignVCenter,
               text());
}

}  // namespace mrv::ui
