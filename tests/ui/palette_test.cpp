/*
 * Checks colour arithmetic, the completeness of the colour tables, and how a theme change reaches
 * its subscribers. The palette tests call static functions on plain colours and need no widget.
 * The theme tests share a fixture whose helper ties a callback to a child of one root widget and
 * writes each call into a common list. Each test then switches a local Theme and compares that
 * list, so both the order and the number of calls matter.
 */
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/palette.h"
#include "ui/theme.h"

namespace {

using mrv::ui::Palette;
using mrv::ui::Theme;

QColor rgb(unsigned value) {
    return QColor::fromRgb(value);
}

TEST(PaletteTest, MixCutsTowardZeroAndClamps) {
    struct Case {
        unsigned a, b;
        double t;
        unsigned expected;
    };
    // Halfway between 0x10 and 0x05 is 10.5, which is cut to 0x0a. Factors 2 and -1 act as 1 and
    // 0, giving back the second and the first colour.
    const Case cases[] = {
        {0x000000, 0xFFFFFF, 0.5, 0x7f7f7f}, {0x101827, 0x05090F, 0.5, 0x0a101b},
        {0x000000, 0xFFFFFF, 2, 0xffffff},   {0x17A9FF, 0x000000, -1, 0x17a9ff},
        {0x17A9FF, 0x17A9FF, 0, 0x17a9ff},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Palette::mix(rgb(c.a), rgb(c.b), c.t), rgb(c.expected)) << c.a << " " << c.t;
    // Lightening mixes toward white: red 0x17 is 23, and 23 + 232 * 0.3 = 92.6 is cut to 0x5c.
    EXPECT_EQ(Palette::lighten(rgb(0x17A9FF), 0.3), rgb(0x5cc2ff));
    EXPECT_EQ(Palette::darken(rgb(0xFFFFFF), 0.5), rgb(0x7f7f7f));
    EXPECT_EQ(Palette::alpha_over(rgb(0xFFFFFF), rgb(0x000000), 0.25), rgb(0x3f3f3f));
    EXPECT_EQ(Palette::with_alpha(rgb(0x17A9FF), 300).alpha(), 255);
    EXPECT_EQ(Palette::with_alpha(rgb(0x17A9FF), 89.9).alpha(), 89);
}

// A token left out of a table would paint black: every one is set, in all four tables.
TEST(PaletteTest, EveryTokenOfEveryTableIsSet) {
    for (const bool dark : {true, false})
        for (const Palette* p : {&Palette::shell(dark), &Palette::drawing(dark)}) {
            EXPECT_EQ(p->is_dark, dark);
            for (const QColor* c :
                 {&p->bg,     &p->bg_raised,    &p->surface,      &p->surface2,    &p->surface3,
                  &p->border, &p->border_soft,  &p->text,         &p->text_dim,    &p->muted,
                  &p->accent, &p->accent2,      &p->accent_soft,  &p->success,     &p->warning,
                  &p->danger, &p->purple,       &p->track,        &p->on_accent,   &p->shadow,
                  &p->nav,    &p->success_text, &p->warning_text, &p->danger_text, &p->purple_text})
                EXPECT_TRUE(c->isValid()) << dark << " token " << c - &p->bg;
        }
    EXPECT_EQ(Palette::drawing(true).accent_end(), rgb(0x9B7BFF));
    EXPECT_EQ(Palette::drawing(false).accent_end(), rgb(0x7C5CE6));
}

class ThemeTest : public ::testing::Test {
protected:
    // A subscriber owned by a widget that records the theme it was handed, or throws.
    QWidget* subscriber(Theme& tm, std::string name, bool throws = false) {
        // The root owns the widget, so a test deletes it by hand only to end a subscription early.
        auto* owner = new QWidget(&root);
        tm.subscribe(owner, [this, name, throws](const Palette& p) {
            // Recorded before the throw, so a failing subscriber still shows up in the list.
            calls.push_back(name + (p.is_dark ? ":dark" : ":light"));
            if (throws) throw std::runtime_error("broken widget");
        });
        return owner;
    }
    QWidget root;
    std::vector<std::string> calls;
};

TEST_F(ThemeTest, FailingSubscriberNeitherStopsTheOthersNorLeaves) {
    Theme tm(true);
    subscriber(tm, "a");
    subscriber(tm, "b", true);
    subscriber(tm, "c");
    // Setting the mode already in force notifies nobody.
    tm.set_dark(true);
    EXPECT_TRUE(calls.empty());
    tm.set_dark(false);
    tm.set_dark(true);
    EXPECT_EQ(calls, (std::vector<std::string>{"a:light", "b:light", "c:light", "a:dark", "b:dark",
                                               "c:dark"}));
    EXPECT_TRUE(tm.drawing().is_dark);
}

TEST_F(ThemeTest, SubscriptionsEndWithTheirWidget) {
    Theme tm(true);
    subscriber(tm, "kept");
    // Deleting a child also takes it off the root's list, so it is not deleted twice.
    delete subscriber(tm, "gone");
    tm.set_dark(false);
    EXPECT_EQ(calls, std::vector<std::string>{"kept:light"});
}

TEST_F(ThemeTest, SubscriberAddedWhileNotifyingWaitsForTheNextChange) {
    Theme tm(true);
    auto* owner = new QWidget(&root);
    tm.subscribe(owner, [&](const Palette&) {
        calls.push_back("outer");
        // The size is 1 only during the first call, so "late" is subscribed once.
        if (calls.size() == 1) subscriber(tm, "late");
    });
    tm.set_dark(false);
    EXPECT_EQ(calls, std::vector<std::string>{"outer"});
    tm.set_dark(true);
    EXPECT_EQ(calls, (std::vector<std::string>{"outer", "outer", "late:dark"}));
}

}  // namespace
