#include "ui/drawn_widget.h"

#include <QPainter>

#include "ui/drawing.h"
#include "ui/theme.h"

namespace mrv::ui {

DrawnWidget::DrawnWidget(QWidget* parent, Theme& theme, QSize size)
    : QWidget(parent), theme_(theme) {
    // As high as the image, and as wide as the layout makes it: the surface runs on either side.
    setMinimumSize(size);
    setMaximumHeight(size.height());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    resize(size);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Image and sides are painted in the current palette, so a new theme only needs a redraw.
    theme_.subscribe(this, [this](const Palette&) { redraw(); });
}

void DrawnWidget::redraw() {
    img_ = render(devicePixelRatioF());
    update();
}

void DrawnWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), theme_.drawing().surface);
    const int image_width = qRound(img_.width() / img_.devicePixelRatio());
    p.drawImage(QPoint((width() - image_width) / 2, 0), img_);
}

}  // namespace mrv::ui
