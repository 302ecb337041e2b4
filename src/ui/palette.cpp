/*
 * Builds four fixed colour tables, a dark and a light one for the shell and for the painted
 * widgets, and mixes colours channel by channel. The shell tables leave some tokens unset and
 * borrow them from the drawing table of the same theme. Lightening, darkening and overlaying all
 * go through one blend, so they share its clamping and rounding.
 */
#include "ui/palette.h"

#include <algorithm>
#include <cmath>

namespace mrv::ui {
namespace {

// Clamped while still a double, so the cast to int cannot overflow. The fraction is cut, not
// rounded: 254.9 gives 254, and -3 gives 0.
int channel(double value) {
    return static_cast<int>(std::clamp(std::trunc(value), 0.0, 255.0));
}

// QColor::fromRgb ignores the alpha bits, so a six-digit value such as 0x080D18 gives an opaque
// colour, not a transparent one.
QColor rgb(unsigned value) {
    return QColor::fromRgb(value);
}

// On the dark backgrounds the bright fills read well as text too.
Palette with_fills_as_text(Palette p) {
    // Copies the fills as they stand, so a table must have set all four before it is passed in.
    p.success_text = p.success, p.warning_text = p.warning;
    p.danger_text = p.danger, p.purple_text = p.purple;
    return p;
}

Palette dark_shell() {
    Palette p;
    p.is_dark = true;
    p.bg = rgb(0x080D18), p.bg_raised = rgb(0x0C1424), p.surface = rgb(0x111B2E);
    p.surface2 = rgb(0x17223A), p.border = rgb(0x223052), p.text = rgb(0xF4F8FF);
    p.muted = rgb(0x8695B3), p.accent = rgb(0x00C2FF), p.accent2 = rgb(0x38E1FF);
    p.success = rgb(0x2DD48F), p.purple = rgb(0x9B7BFF), p.warning = rgb(0xFFB547);
    p.danger = rgb(0xFF4D6D), p.track = rgb(0x1B2740), p.on_accent = rgb(0x041018);
    p.nav = rgb(0x0A1120);
    return with_fills_as_text(p);
}

Palette light_shell() {
    Palette p;
    p.is_dark = false;
    p.bg = rgb(0xF1F5FB), p.bg_raised = rgb(0xF8FAFF), p.surface = rgb(0xFFFFFF);
    p.surface2 = rgb(0xEEF4FD), p.border = rgb(0xD8E2F2), p.text = rgb(0x0A1220);
    p.muted = rgb(0x5C6B85), p.accent = rgb(0x0272AD), p.accent2 = rgb(0x0369A1);
    p.success = rgb(0x0FA968), p.purple = rgb(0x7C5CE6), p.warning = rgb(0xD97706);
    p.danger = rgb(0xE11D48), p.track = rgb(0xE1E9F5), p.on_accent = rgb(0xFFFFFF);
    p.nav = rgb(0xFFFFFF);
    p.success_text = rgb(0x047857), p.warning_text = rgb(0xA84F0A);
    p.danger_text = rgb(0xBE123C), p.purple_text = rgb(0x6A48D4);
    return p;
}

Palette dark_drawing() {
    Palette p;
    p.is_dark = true;
    p.bg = rgb(0x05090F), p.bg_raised = rgb(0x0A111D), p.surface = rgb(0x101827);
    p.surface2 = rgb(0x162133), p.surface3 = rgb(0x1D2A41), p.border = rgb(0x22304A);
    p.border_soft = rgb(0x1A2537), p.text = rgb(0xF4F8FF), p.text_dim = rgb(0xA3B4CE);
    p.muted = rgb(0x8596B4), p.accent = rgb(0x17A9FF), p.accent2 = rgb(0x4FD0FF);
    p.accent_soft = rgb(0x0B3A5E), p.success = rgb(0x22D48B), p.warning = rgb(0xFFB020);
    p.danger = rgb(0xFF4D6D), p.purple = rgb(0x9B7BFF), p.track = rgb(0x1B2740);
    p.on_accent = rgb(0x03121F), p.shadow = rgb(0x000000), p.nav = rgb(0x0A1120);
    return with_fills_as_text(p);
}

Palette light_drawing() {
    Palette p;
    p.is_dark = false;
    p.bg = rgb(0xEEF3FB), p.bg_raised = rgb(0xF7FAFF), p.surface = rgb(0xFFFFFF);
    p.surface2 = rgb(0xF3F7FD), p.surface3 = rgb(0xE7EFFA), p.border = rgb(0xDBE5F3);
    p.border_soft = rgb(0xE8F0FA), p.text = rgb(0x0A1424), p.text_dim = rgb(0x46586F);
    p.muted = rgb(0x5B6B85), p.accent = rgb(0x0284C7), p.accent2 = rgb(0x08ADE0);
    p.accent_soft = rgb(0xDDEEFC), p.success = rgb(0x0FA968), p.warning = rgb(0xD97706);
    p.danger = rgb(0xE11D48), p.purple = rgb(0x7C5CE6), p.track = rgb(0xE3EAF6);
    p.on_accent = rgb(0xFFFFFF), p.shadow = rgb(0x94A3B8), p.nav = rgb(0xFFFFFF);
    p.success_text = rgb(0x047857), p.warning_text = rgb(0xA84F0A);
    p.danger_text = rgb(0xBE123C), p.purple_text = rgb(0x6A48D4);
    return p;
}

// The shell never uses the tokens it does not set; they carry the painted widgets' values so
// that no token of either table is left invalid.
Palette completed(Palette shell, const Palette& drawing) {
    // These are exactly the tokens the shell tables leave out. One added to the drawing tables
    // alone must be copied here too, or it stays an invalid QColor in the shell.
    shell.surface3 = drawing.surface3;
    shell.border_soft = drawing.border_soft;
    shell.text_dim = drawing.text_dim;
    shell.accent_soft = drawing.accent_soft;
    shell.shadow = drawing.shadow;
    return shell;
}

}  // namespace

const Palette& Palette::shell(bool dark) {
    // Built on the first call and kept until the program ends, so a caller may hold on to the
    // returned reference.
    static const Palette dark_table = completed(dark_shell(), dark_drawing());
    static const Palette light_table = completed(light_shell(), light_drawing());
    return dark ? dark_table : light_table;
}

const Palette& Palette::drawing(bool dark) {
    static const Palette dark_table = dark_drawing();
    static const Palette light_table = light_drawing();
    return dark ? dark_table : light_table;
}

QColor Palette::mix(const QColor& a, const QColor& b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    // Halfway from 0 to 255 is 127.5, which becomes 127. Only red, green and blue are read, so the
    // alpha of both inputs is lost.
    auto blend = [t](int from, int to) { return channel(from + (to - from) * t); };
    return QColor(blend(a.red(), b.red()), blend(a.green(), b.green()), blend(a.blue(), b.blue()));
}

QColor Palette::lighten(const QColor& c, double t) {
    // `t` is the share of the way to white, not a brightness factor: 0 leaves the colour as it is,
    // 1 gives white.
    return mix(c, Qt::white, t);
}

QColor Palette::darken(const QColor& c, double t) {
    return mix(c, Qt::black, t);
}

QColor Palette::alpha_over(const QColor& top, const QColor& bottom, double a) {
    // The order is swapped because the blend starts from its first colour: `a` = 0 gives `bottom`,
    // 1 gives `top`. White over black at 0.25 gives 63 per channel.
    return mix(bottom, top, a);
}

QColor Palette::with_alpha(QColor c, double alpha) {
    // The scale here is 0 to 255, unlike the 0 to 1 of the mixing functions: 0.5 would be cut to
    // 0, fully transparent.
    c.setAlpha(channel(alpha));
    return c;
}

QColor Palette::accent_end() const {
    return purple;
}

}  // namespace mrv::ui
