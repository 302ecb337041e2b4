#pragma once
// A widget that shows one image it renders itself in its theme's drawing palette, redrawn when
// its state or the theme changes. Laid out wider than the image, it centres the image and fills
// the sides with the palette's surface. A redraw only marks the image stale: it is rendered once
// when it is next painted or asked for, however many changes came before.

#include <QImage>
#include <QWidget>

namespace mrv::ui {

class Theme;

class DrawnWidget : public QWidget {
    Q_OBJECT

public:
    // The image at `device_pixel_ratio` for the current state and palette.
    virtual QImage render(double device_pixel_ratio) const = 0;
    void redraw();
    // The image as it is painted now, rendered first if it is stale.
    const QImage& image() const;

protected:
    // Follows `theme`; the subclass draws its first image when it is built.
    DrawnWidget(QWidget* parent, Theme& theme, QSize size);
    void paintEvent(QPaintEvent* event) override;

    Theme& theme_;

private:
    void refresh() const;

    mutable QImage img_;
    mutable bool stale_ = true;
};

}  // namespace mrv::ui
