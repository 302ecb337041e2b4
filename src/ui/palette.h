#pragma once
// One theme's colour tokens for the drawn widgets, and the colour arithmetic they use.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace mrv::ui {

class Palette {
public:
    explicit Palette(bool dark = true);

    bool is_dark;
    std::string bg, bg_raised, surface, surface2, surface3, border, border_soft, text, text_dim,
        muted, accent, accent2, accent_soft, success, warning, danger, purple, track, on_accent,
        shadow;

    // (red, green, blue) of "#RRGGBB" (any number of leading '#', either case). Throws
    // std::invalid_argument when the text holds no three hexadecimal pairs.
    static std::array<int, 3> rgb_of(std::string_view color);
    // "#rrggbb" in lower case; each channel cut toward zero, then clamped to 0..255.
    static std::string hex_of(double r, double g, double b);

    // a + (b - a) * t per channel, t clamped to [0, 1]; always lower case.
    static std::string mix(std::string_view a, std::string_view b, double t);
    static std::string lighten(std::string_view c, double t);
    static std::string darken(std::string_view c, double t);
    // `top` laid over `bottom` with opacity `a`.
    static std::string alpha_over(std::string_view top, std::string_view bottom, double a);

    // A token by its name or by a key of the window's colour tables; an unknown key gives `text`.
    const std::string& operator[](std::string_view key) const;
    // The same as indexing: a text key never fails, so `fallback` is never used.
    const std::string& get(std::string_view key,
                           const std::optional<std::string>& fallback = {}) const;
    // The token named `name` itself (no legacy keys), or nullptr when there is no such token.
    const std::string* token(std::string_view name) const;

    // End colour of the accent gradient.
    const std::string& accent_end() const;
};

}  // namespace mrv::ui
