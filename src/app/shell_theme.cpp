#include "app/shell_theme.h"

#include <utility>

#include "ui/drawing.h"

namespace mrv::app {

const ShellColors& dark_shell() {
    static const ShellColors colors{true,      "#080D18", "#0C1424", "#111B2E", "#17223A",
                                    "#223052", "#F4F8FF", "#8695B3", "#00C2FF", "#38E1FF",
                                    "#2DD48F", "#9B7BFF", "#FFB547", "#FF4D6D", "#1B2740",
                                    "#041018", "#0A1120"};
    return colors;
}

const ShellColors& light_shell() {
    static const ShellColors colors{false,     "#F1F5FB", "#F8FAFF", "#FFFFFF", "#EEF4FD",
                                    "#D8E2F2", "#0A1220", "#5C6B85", "#0284C7", "#0EA5E9",
                                    "#0FA968", "#7C5CE6", "#D97706", "#E11D48", "#E1E9F5",
                                    "#FFFFFF", "#FFFFFF"};
    return colors;
}

const QString& ShellColors::operator[](std::string_view key) const {
    const std::pair<std::string_view, const QString*> keys[] = {
        {"bg", &bg},         {"bg2", &bg2},     {"card", &card},           {"card2", &card2},
        {"border", &border}, {"text", &text},   {"muted", &muted},         {"cyan", &cyan},
        {"cyan2", &cyan2},   {"green", &green}, {"purple", &purple},       {"amber", &amber},
        {"red", &red},       {"track", &track}, {"on_accent", &on_accent}, {"nav", &nav},
    };
    for (const auto& [name, value] : keys)
        if (name == key) return *value;
    return text;
}

QFont font(int size, bool bold) {
    return ui::load_font(size, bold);
}

}  // namespace mrv::app
