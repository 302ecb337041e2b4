#pragma once
// A widget that shows one image it renders itself in its theme's drawing palette, redrawn when
// its state or the theme changes. Laid out wider than the image, it centres the image and fills
// the sides with the palette's surface.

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
    const QImage& image() const { return img_; }

protected:
    // Follows `theme`; the subclass draws its first image when it is built.
    DrawnWidget(QWidget* parent, Theme& theme, QSize size);
    void paintEvent(QPaintEvent* event) override;

    Theme& theme_;

private:
    QImage img_;
};

}  // namespace mrv::ui
