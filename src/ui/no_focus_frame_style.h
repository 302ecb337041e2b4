#pragma once
// The application's style without its own focus frame: the focus ring (focus_ring.h) shows the
// keyboard focus, and the style's square box inside the ring's rounded one made two frames of it.

#include <QProxyStyle>

namespace mrv::ui {

class NoFocusFrameStyle : public QProxyStyle {
    Q_OBJECT

public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

    // Puts the style under the whole application, once.
    static void install();
};

}  // namespace mrv::ui
