#include "ui/palette.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "util/hex.h"

namespace mrv::ui {
namespace {

// Keys of the window's colour tables and of older code, each naming a token.
constexpr std::pair<std::string_view, std::string_view> LEGACY[] = {
    {"bg2", "bg_raised"},
    {"card", "surface"},
    {"card2", "surface2"},
    {"card3", "surface3"},
    {"cyan", "accent"},
    {"cyan2", "accent2"},
    {"green", "success"},
    {"amber", "warning"},
    {"red", "danger"},
    {"white", "text"},
    {"bg", "bg"},
    {"surface", "surface"},
    {"border", "border"},
    {"border_soft", "border_soft"},
    {"text", "text"},
    {"text_dim", "text_dim"},
    {"muted", "muted"},
    {"accent", "accent"},
    {"accent2", "accent2"},
    {"accent_soft", "accent_soft"},
    {"success", "success"},
    {"warning", "warning"},
    {"danger", "danger"},
    {"purple", "purple"},
    {"track", "track"},
    {"on_accent", "on_accent"},
    {"shadow", "shadow"},
    {"surface2", "surface2"},
    {"surface3", "surface3"},
};
static_assert(std::size(LEGACY) == 29);

constexpr std::string_view LIGHT_ACCENT_END = "#7C5CE6";

}  // namespace

Palette::Palette(bool dark) : is_dark(dark) {
    if (dark) {
        bg = "#05090F", bg_raised = "#0A111D", surface = "#101827", surface2 = "#162133";
        surface3 = "#1D2A41", border = "#22304A", border_soft = "#1A2537", text = "#F4F8FF";
        text_dim = "#A3B4CE", muted = "#6D7F9C", accent = "#17A9FF", accent2 = "#4FD0FF";
        accent_soft = "#0B3A5E", success = "#22D48B", warning = "#FFB020", danger = "#FF4D6D";
        purple = "#9B7BFF", track = "#1B2740", on_accent = "#03121F", shadow = "#000000";
    } else {
        bg = "#EEF3FB", bg_raised = "#F7FAFF", surface = "#FFFFFF", surface2 = "#F3F7FD";
        surface3 = "#E7EFFA", border = "#DBE5F3", border_soft = "#E8F0FA", text = "#0A1424";
        text_dim = "#46586F", muted = "#7085A3", accent = "#0284C7", accent2 = "#08ADE0";
        accent_soft = "#DDEEFC", success = "#0FA968", warning = "#D97706", danger = "#E11D48";
        purple = "#7C5CE6", track = "#E3EAF6", on_accent = "#FFFFFF", shadow = "#94A3B8";
    }
}

std::array<int, 3> Palette::rgb_of(std::string_view color) {
    while (!color.empty() && color.front() == '#') color.remove_prefix(1);
    std::array<int, 3> rgb{};
    for (int i = 0; i < 3; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * 2;
        const int hi = at + 1 < color.size() ? hex_digit_value(color[at]) : -1;
        const int lo = at + 1 < color.size() ? hex_digit_value(color[at + 1]) : -1;
        if (hi < 0 || lo < 0) throw std::invalid_argument("not a colour: " + std::string(color));
        rgb[static_cast<std::size_t>(i)] = hi * 16 + lo;
    }
    return rgb;
}

std::string Palette::hex_of(double r, double g, double b) {
    auto channel = [](double v) {
        const double cut = std::trunc(v);
        return static_cast<int>(std::clamp(cut, 0.0, 255.0));
    };
    std::string out = "#";
    for (const int value : {channel(r), channel(g), channel(b)}) {
        append_hex_byte(out, static_cast<std::uint8_t>(value));
    }
    return out;
}

std::string Palette::mix(std::string_view a, std::string_view b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    const auto ca = rgb_of(a);
    const auto cb = rgb_of(b);
    auto ch = [&](std::size_t i) { return ca[i] + (cb[i] - ca[i]) * t; };
    return hex_of(ch(0), ch(1), ch(2));
}

std::string Palette::lighten(std::string_view c, double t) {
    return mix(c, "#FFFFFF", t);
}
std::string Palette::darken(std::string_view c, double t) {
    return mix(c, "#000000", t);
}
std::string Palette::alpha_over(std::string_view top, std::string_view bottom, double a) {
    return mix(bottom, top, a);
}

const std::string* Palette::token(std::string_view name) const {
    const std::pair<std::string_view, const std::string*> tokens[] = {
        {"bg", &bg},
        {"bg_raised", &bg_raised},
        {"surface", &surface},
        {"surface2", &surface2},
        {"surface3", &surface3},
        {"border", &border},
        {"border_soft", &border_soft},
        {"text", &text},
        {"text_dim", &text_dim},
        {"muted", &muted},
        {"accent", &accent},
        {"accent2", &accent2},
        {"accent_soft", &accent_soft},
        {"success", &success},
        {"warning", &warning},
        {"danger", &danger},
        {"purple", &purple},
        {"track", &track},
        {"on_accent", &on_accent},
        {"shadow", &shadow},
    };
    for (const auto& [key, value] : tokens)
        if (key == name) return value;
    return nullptr;
}

const std::string& Palette::operator[](std::string_view key) const {
    std::string_view name = key;
    for (const auto& [legacy, target] : LEGACY) {
        if (legacy == key) {
            name = target;
            break;
        }
    }
    const std::string* value = token(name);
    return value ? *value : text;
}

const std::string& Palette::get(std::string_view key, const std::optional<std::string>&) const {
    return (*this)[key];
}

const std::string& Palette::accent_end() const {
    static const std::string light_end(LIGHT_ACCENT_END);
    return is_dark ? purple : light_end;
}

}  // namespace mrv::ui
