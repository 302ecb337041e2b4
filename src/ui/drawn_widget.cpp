#include "ui/drawn_widget.h"

#include <QPainter>

#include "ui/theme_manager.h"

namespace mrv::ui {

DrawnWidget::DrawnWidget(QWidget* parent, ThemeManager& tm, QSize size)
    : QWidget(parent), tm_(tm) {
    setFixedSize(size);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The image covers the whole widget, surface included, so a new theme only needs a redraw.
    tm_.subscribe(this, [this](const Palette&) { redraw(); });
}

void DrawnWidget::redraw() {
    _img = render(devicePixelRatioF());
    update();
}

void DrawnWidget::paintEvent(QPaintEvent*) { QPainter(this).drawImage(QPointF(0, 0), _img); }

}  // namespace mrv::ui
