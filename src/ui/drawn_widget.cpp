#include "ui/drawn_widget.h"

#include <QPainter>
#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "ui/drawing.h"
#include "ui/theme.h"

namespace mrv::ui {
namespace {

constexpr int PAINT_BAND_ROWS = 64;

// Runs `render` on a thread of Qt's global pool while the calling thread waits. Qt's raster engine
// splits every large antialiased fill into pieces for that pool and waits for them, which costs
// the window's thread dozens of hand-overs a frame; work that already runs on one of the pool's
// threads is filled in place. One hand-over a frame is all that is left. The calling thread waits
// until the image is done, so the widget's state cannot change while it is read.
QImage rendered_in_pool(const std::function<QImage()>& render) {
    std::mutex mutex;
    std::condition_variable finished;
    QImage image;
    bool done = false;
    QThreadPool::globalInstance()->start([&] {
        QImage drawn = render();
        std::lock_guard hold(mutex);
        image = std::move(drawn);
        done = true;
        finished.notify_one();
    });
    std::unique_lock lock(mutex);
    finished.wait(lock, [&] { return done; });
    return image;
}

}  // namespace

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
    stale_ = true;
    update();
}

const QImage& DrawnWidget::image() const {
    if (stale_) refresh();
    return img_;
}

void DrawnWidget::refresh() const {
    const double dpr = devicePixelRatioF();
    img_ = rendered_in_pool([this, dpr] { return render(dpr); });
    stale_ = false;
}

void DrawnWidget::paintEvent(QPaintEvent*) {
    const QImage& img = image();
    QPainter p(this);
    p.fillRect(rect(), theme_.drawing().surface);
    const double dpr = img.devicePixelRatio();
    const int left = (width() - qRound(img.width() / dpr)) / 2;
    // In bands of rows: the raster engine hands a fill of more than about a hundred rows to Qt's
    // pool in pieces, and a band that small it fills at once.
    for (int top = 0; top < img.height(); top += PAINT_BAND_ROWS) {
        const QRect band(0, top, img.width(), std::min(PAINT_BAND_ROWS, img.height() - top));
        p.drawImage(QRectF(left, band.top() / dpr, band.width() / dpr, band.height() / dpr), img,
                    band);
    }
}

}  // namespace mrv::ui
