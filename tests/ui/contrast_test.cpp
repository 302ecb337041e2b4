// Every text colour of both themes against the backgrounds it is written on, by WCAG 2.2's
// relative luminance: 4.5:1 for small text, 3:1 for text of 18 px and more and for graphics the
// user has to make out (icons, the gauge's ticks, the lines of the graphs).

#include <QColor>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <stdexcept>
#include <string_view>

#include "ui/palette.h"

namespace {

using mrv::ui::Palette;

enum class Size { Small, Large, Graphic };

double minimum_ratio(Size size) {
    return size == Size::Small ? 4.5 : 3.0;
}

const char* size_name(Size size) {
    switch (size) {
        case Size::Small:
            return "small";
        case Size::Large:
            return "large";
        case Size::Graphic:
            break;
    }
    return "graphic";
}

double linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c) {
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct Token {
    std::string_view name;
    QColor Palette::*colour;
};
constexpr Token TOKENS[] = {
    {"bg", &Palette::bg},
    {"surface", &Palette::surface},
    {"surface2", &Palette::surface2},
    {"surface3", &Palette::surface3},
    {"nav", &Palette::nav},
    {"text", &Palette::text},
    {"text_dim", &Palette::text_dim},
    {"muted", &Palette::muted},
    {"accent", &Palette::accent},
    {"accent2", &Palette::accent2},
    {"on_accent", &Palette::on_accent},
    {"success", &Palette::success},
    {"warning", &Palette::warning},
    {"danger", &Palette::danger},
    {"purple", &Palette::purple},
    {"success_text", &Palette::success_text},
    {"warning_text", &Palette::warning_text},
    {"danger_text", &Palette::danger_text},
    {"purple_text", &Palette::purple_text},
};

const QColor& colour_of(const Palette& palette, std::string_view name) {
    const auto* token = std::find_if(std::begin(TOKENS), std::end(TOKENS),
                                     [name](const Token& t) { return t.name == name; });
    if (token == std::end(TOKENS)) throw std::logic_error("no such token");
    return palette.*(token->colour);
}

enum class Table { Shell, Drawing };

// What is written in which colour on which background, as the window's pages, dialogs and painted
// widgets do it.
struct Pair {
    Table table;
    const char* text;
    const char* background;
    Size size;
};
const Pair PAIRS[] = {
    // Captions, values and labels of the pages and dialogs.
    {Table::Shell, "text", "bg", Size::Small},
    {Table::Shell, "text", "surface", Size::Small},
    {Table::Shell, "text", "surface2", Size::Small},
    {Table::Shell, "muted", "bg", Size::Small},
    {Table::Shell, "muted", "surface", Size::Small},
    {Table::Shell, "muted", "surface2", Size::Small},
    {Table::Shell, "muted", "nav", Size::Small},
    {Table::Shell, "accent", "bg", Size::Small},
    {Table::Shell, "accent", "surface", Size::Small},
    {Table::Shell, "accent", "surface2", Size::Small},
    {Table::Shell, "on_accent", "accent", Size::Small},
    {Table::Shell, "on_accent", "accent2", Size::Small},
    {Table::Shell, "success_text", "bg", Size::Small},
    {Table::Shell, "success_text", "surface", Size::Small},
    {Table::Shell, "warning_text", "bg", Size::Small},
    {Table::Shell, "warning_text", "surface", Size::Small},
    {Table::Shell, "danger_text", "bg", Size::Small},
    {Table::Shell, "danger_text", "surface", Size::Small},
    {Table::Shell, "purple_text", "bg", Size::Small},
    {Table::Shell, "purple_text", "surface", Size::Small},
    // The figures of the metric cards and of the result.
    {Table::Shell, "text", "surface", Size::Large},
    {Table::Shell, "accent", "bg", Size::Large},
    // The navigation's icons, the cards' colour bars, the chart's lines.
    {Table::Shell, "muted", "nav", Size::Graphic},
    {Table::Shell, "accent", "surface", Size::Graphic},
    {Table::Shell, "purple", "surface", Size::Graphic},
    {Table::Shell, "success", "surface", Size::Graphic},
    {Table::Shell, "warning", "surface", Size::Graphic},
    {Table::Shell, "danger", "bg", Size::Graphic},
    // The gauge's and the graph's texts: value, unit, scale, hints.
    {Table::Drawing, "text", "surface", Size::Large},
    {Table::Drawing, "text_dim", "surface", Size::Small},
    {Table::Drawing, "muted", "surface", Size::Small},
    {Table::Drawing, "muted", "surface2", Size::Small},
    {Table::Drawing, "muted", "surface3", Size::Small},
    // Their arcs, ticks and lines.
    {Table::Drawing, "muted", "surface", Size::Graphic},
    {Table::Drawing, "accent", "surface", Size::Graphic},
    {Table::Drawing, "purple", "surface", Size::Graphic},
    {Table::Drawing, "success", "surface", Size::Graphic},
    {Table::Drawing, "warning", "surface", Size::Graphic},
};

TEST(ContrastTest, EveryTextColourReadsOnItsBackgroundInBothThemes) {
    std::printf("%-5s %-7s %-13s %-9s %-7s %6s\n", "theme", "table", "text", "on", "size", "ratio");
    for (const bool dark : {true, false})
        for (const Pair& pair : PAIRS) {
            const Palette& p =
                pair.table == Table::Shell ? Palette::shell(dark) : Palette::drawing(dark);
            const double ratio = contrast(colour_of(p, pair.text), colour_of(p, pair.background));
            std::printf("%-5s %-7s %-13s %-9s %-7s %6.2f\n", dark ? "dark" : "light",
                        pair.table == Table::Shell ? "shell" : "drawing", pair.text,
                        pair.background, size_name(pair.size), ratio);
            EXPECT_GE(ratio, minimum_ratio(pair.size))
                << (dark ? "dark " : "light ") << pair.text << " on " << pair.background;
        }
}

// The formula itself, at the ends and at a value the standard's own examples give.
TEST(ContrastTest, RatioFollowsRelativeLuminance) {
    EXPECT_NEAR(contrast(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(contrast(Qt::white, Qt::white), 1.0, 1e-9);
    EXPECT_NEAR(contrast(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
}

}  // namespace
