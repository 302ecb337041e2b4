#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/palette.h"
#include "ui/theme_manager.h"

namespace {

using mrv::ui::Palette;
using mrv::ui::ThemeManager;

TEST(PaletteTest, MixCutsTowardZeroClampsAndWritesLowerCase) {
    struct Case {
        const char *a, *b;
        double t;
        const char* expected;
    };
    const Case cases[] = {
        {"#000000", "#FFFFFF", 0.5, "#7f7f7f"}, {"#101827", "#05090F", 0.5, "#0a101b"},
        {"#000000", "#FFFFFF", 2, "#ffffff"},   {"#17A9FF", "#000000", -1, "#17a9ff"},
        {"#17A9FF", "#17A9FF", 0, "#17a9ff"},   {"##17a9ff", "#FFFFFF", 0, "#17a9ff"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Palette::mix(c.a, c.b, c.t), c.expected) << c.a << " " << c.b << " " << c.t;
    EXPECT_EQ(Palette::lighten("#17A9FF", 0.3), "#5cc2ff");
    EXPECT_EQ(Palette::darken("#FFFFFF", 0.5), "#7f7f7f");
    EXPECT_EQ(Palette::alpha_over("#FFFFFF", "#000000", 0.25), "#3f3f3f");
    EXPECT_EQ(Palette::hex_of(-3, 255.9, 300), "#00ffff");
}

TEST(PaletteTest, MalformedColoursRaise) {
    for (const char* bad : {"", "#", "#12345", "#GG0000", "red", "#12 456"})
        EXPECT_THROW(Palette::mix(bad, "#000000", 0.5), std::invalid_argument) << bad;
}

TEST(PaletteTest, IndexingGoesThroughLegacyKeysAndFallsBackToText) {
    const Palette dark(true);
    struct Case {
        const char* key;
        const char* expected;
    };
    for (const Case& c :
         {Case{"cyan", "#17A9FF"}, Case{"card2", "#162133"}, Case{"white", "#F4F8FF"},
          Case{"nav", "#F4F8FF"}, Case{"bg_raised", "#0A111D"}, Case{"amber", "#FFB020"},
          Case{"", "#F4F8FF"}})
        EXPECT_EQ(dark[c.key], c.expected) << c.key;
    EXPECT_EQ(dark.get("nav", std::string("#123456")), "#F4F8FF");
    EXPECT_EQ(Palette(false)["card"], "#FFFFFF");
}

TEST(PaletteTest, AccentEnd) {
    EXPECT_EQ(Palette(true).accent_end(), "#9B7BFF");
    EXPECT_EQ(Palette(false).accent_end(), "#7C5CE6");
}

class ThemeManagerTest : public ::testing::Test {
protected:
    // A subscriber owned by a widget that records the theme it was handed, or throws.
    QWidget* subscriber(ThemeManager& tm, std::string name, bool throws = false) {
        auto* owner = new QWidget(&root);
        tm.subscribe(owner, [this, name, throws](const Palette& p) {
            calls.push_back(name + (p.is_dark ? ":dark" : ":light"));
            if (throws) throw std::runtime_error("broken widget");
        });
        return owner;
    }
    QWidget root;
    std::vector<std::string> calls;
};

TEST_F(ThemeManagerTest, FailingSubscriberNeitherStopsTheOthersNorLeaves) {
    ThemeManager tm(true);
    subscriber(tm, "a");
    subscriber(tm, "b", true);
    subscriber(tm, "c");
    tm.set_dark(true);
    EXPECT_TRUE(calls.empty());
    tm.set_dark(false);
    tm.set_dark(true);
    EXPECT_EQ(calls, (std::vector<std::string>{"a:light", "b:light", "c:light", "a:dark", "b:dark",
                                               "c:dark"}));
    EXPECT_TRUE(tm.palette().is_dark);
}

TEST_F(ThemeManagerTest, SubscriptionsEndWithTheirWidget) {
    ThemeManager tm(true);
    subscriber(tm, "kept");
    delete subscriber(tm, "gone");
    tm.set_dark(false);
    EXPECT_EQ(calls, std::vector<std::string>{"kept:light"});
}

TEST_F(ThemeManagerTest, SubscriberAddedWhileNotifyingWaitsForTheNextChange) {
    ThemeManager tm(true);
    auto* owner = new QWidget(&root);
    tm.subscribe(owner, [&](const Palette&) {
        calls.push_back("outer");
        if (calls.size() == 1) subscriber(tm, "late");
    });
    tm.set_dark(false);
    EXPECT_EQ(calls, std::vector<std::string>{"outer"});
    tm.set_dark(true);
    EXPECT_EQ(calls, (std::vector<std::string>{"outer", "outer", "late:dark"}));
}

}  // namespace
