#pragma once
// The colours of one theme and the colour arithmetic the window uses. One type serves the style
// sheets of the shell and its dialogs (`shell`) and the widgets that paint themselves: gauge,
// graph, icons (`drawing`). The two tables of a theme differ a little: the painted widgets sit on
// deeper backgrounds and a softer accent. The `*_text` tokens are the text uses of the colours
// that also fill bars, arcs and strips: the fill may stay bright where small text needs a deeper
// tone to stay readable on the theme's backgrounds.

#include <QColor>

namespace mrv::ui {

struct Palette {
    bool is_dark = true;
    QColor bg, bg_raised, surface, surface2, surface3, border, border_soft, text, text_dim, muted,
        accent, accent2, accent_soft, success, warning, danger, purple, track, on_accent, shadow,
        nav, success_text, warning_text, danger_text, purple_text;

    static const Palette& shell(bool dark);
    static const Palette& drawing(bool dark);

    // a + (b - a) * t per channel, t clamped to [0, 1], each channel cut toward zero; opaque.
    static QColor mix(const QColor& a, const QColor& b, double t);
    static QColor lighten(const QColor& c, double t);
    static QColor darken(const QColor& c, double t);
    // `top` laid over `bottom` with opacity `a`.
    static QColor alpha_over(const QColor& top, const QColor& bottom, double a);
    // `c` with its opacity set to `alpha` (0..255, cut toward zero and clamped).
    static QColor with_alpha(QColor c, double alpha);

    // End colour of the accent gradient: the theme's purple.
    QColor accent_end() const;
};

}  // namespace mrv::ui
