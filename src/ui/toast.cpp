#include "ui/toast.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainterPath>
#include <QRegion>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/page_parts.h"
#include "ui/shell_theme.h"
#include "ui/style.h"

namespace mrv::ui {
namespace {

// The palette token of the border and the strip.
QString kind_colour(ToastKind kind) {
    switch (kind) {
        case ToastKind::Success:
            return "@success";
        case ToastKind::Error:
            return "@danger";
        case ToastKind::Info:
            break;
    }
    return "@accent";
}

constexpr char AREA_PROPERTY[] = "mrvToastArea";
constexpr int MARGIN = 16;

// The dialog that holds the program's input, when it belongs to `window`: the user looks at it,
// and a toast behind it would go unseen.
QWidget* host_for(QWidget* window) {
    QWidget* modal = QApplication::activeModalWidget();
    for (const QWidget* owner = modal; owner != nullptr; owner = owner->parentWidget())
        if (owner->parentWidget() == window) return modal;
    return window;
}

// Where on the screen `host`'s toasts may go: its marked area, or all of it.
QRect area_of(const QWidget* host) {
    for (const QWidget* child : host->findChildren<QWidget*>())
        if (child->property(AREA_PROPERTY).toBool() && child->window() == host &&
            child->isVisible())
            return QRect(child->mapToGlobal(QPoint(0, 0)), child->size());
    return host->geometry();
}

}  // namespace

void Toast::mark_area(QWidget* area) {
    area->setProperty(AREA_PROPERTY, true);
}

Toast::Toast(QWidget* window, const QString& title, const QString& message, ToastKind kind)
    : QWidget(host_for(window), Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      title_(title),
      message_(message) {
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Opaque and cut to its rounded shape: a translucent window shows black corners wherever no
    // compositing manager runs.
    setObjectName("toast");
    setAttribute(Qt::WA_StyledBackground);
    set_themed_sheet(this, "#toast { background: @surface; }");
    const QString accent = kind_colour(kind);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QWidget* frame = make_frame(this, "toastFrame", "@surface", RADIUS, accent);
    outer->addWidget(frame);

    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);
    QWidget* strip = make_frame(frame, "toastStrip", accent, 2);
    strip->setFixedWidth(4);
    row->addWidget(strip);

    auto* box = new QVBoxLayout();
    box->setContentsMargins(12, 9, 12, 9);
    box->setSpacing(2);
    QLabel* title_label = plain_label(frame, title, ui::font(10, true), "@text");
    QLabel* message_label = plain_label(frame, message, ui::font(9), "@muted");
    message_label->setWordWrap(true);
    message_label->setFixedWidth(280);
    box->addWidget(title_label);
    box->addWidget(message_label);
    row->addLayout(box, 1);

    setFixedWidth(WIDTH);
    const int height = std::max(
        60, outer->heightForWidth(WIDTH) > 0 ? outer->heightForWidth(WIDTH) : sizeHint().height());
    setFixedHeight(height);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), RADIUS, RADIUS);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
    const QRect area = area_of(parentWidget());
    move(area.right() + 1 - WIDTH - MARGIN, area.bottom() + 1 - height - MARGIN);
    QTimer::singleShot(LIFETIME_MS, this, &QWidget::close);
    show();
}

}  // namespace mrv::ui
