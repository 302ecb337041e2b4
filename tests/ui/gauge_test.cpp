/*
 * Checks the speed dial from its arithmetic up to its pixels. Free functions turn a speed into a
 * fraction of the scale, an angle and places for the texts, and the first tests compare these with
 * worked numbers for several image sizes. The animation tests hand the gauge a timer that holds
 * one frame until the test fires it, so the needle's steps can be predicted. The pixel tests draw
 * the gauge in both themes and look up colours at points computed with the same layout functions.
 */
#include <QFontMetricsF>
#include <QImage>
#include <QRectF>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "ui/gauge.h"
#include "ui/palette.h"
#include "ui/theme.h"
#include "ui_test_support.h"
#include "util/format.h"

namespace {

using namespace mrv::ui;
using mrv::ui::test::describe;
using mrv::ui::test::near_colour;
using mrv::ui::test::pixel_at;

TEST(GaugeScaleTest, FractionsAnglesAndLayout) {
    struct Case {
        double mbps, frac, angle;
    };
    // The scale is logarithmic over four decades: the fraction is log10(speed) / 4 held to 0..1,
    // and the angle is 225 - 270 * fraction, counted counter-clockwise from the right. For 10 that
    // gives 0.25 and 225 - 67.5 = 157.5. Speeds below 1, negative ones included, stay at the
    // start.
    for (const Case& c : {Case{-5, 0, 225}, Case{0, 0, 225}, Case{0.5, 0, 225}, Case{1, 0, 225},
                          Case{10, 0.25, 157.5}, Case{100, 0.5, 90}, Case{1000, 0.75, 22.5},
                          Case{10000, 0.99999, -45}, Case{10001, 1, -45}, Case{1e9, 1, -45}}) {
        // The tolerance lets 10000 come out as 0.99999 or as 1.
        EXPECT_NEAR(gauge_fraction(c.mbps), c.frac, 1e-4) << c.mbps;
        EXPECT_NEAR(gauge_angle(gauge_fraction(c.mbps)), c.angle, 0.01) << c.mbps;
    }
    // Where the whole dial fits, the centre sits at 0.47 of the height, the radius is the smaller
    // of 0.3 of the width and 0.4 of the height, and the band 0.052 of the smaller side.
    const GaugeLayout roomy = gauge_layout(300, 300);
    EXPECT_DOUBLE_EQ(roomy.cx, 150);
    EXPECT_DOUBLE_EQ(roomy.cy, 141);
    EXPECT_DOUBLE_EQ(roomy.r, 90);
    EXPECT_NEAR(roomy.arc_w, 15.6, 1e-9);
    // 0.052 of 100 would be 5.2.
    EXPECT_DOUBLE_EQ(gauge_layout(100, 100).arc_w, 8);  // never thinner than 8
    // The test page's image is too low for r 92.8 and band 12.064: the dial shrinks in
    // proportion until the "100" label and the face's bottom both fit.
    const GaugeLayout g = gauge_layout(420, 232);
    EXPECT_DOUBLE_EQ(g.cx, 210);
    // The centre moves down as well: 0.47 of the height would be 109.04.
    EXPECT_NEAR(g.cy, 119.3728, 1e-4);
    EXPECT_NEAR(g.r, 89.5166, 1e-4);
    EXPECT_NEAR(g.arc_w, 11.6372, 1e-4);
    // Radius and band shrink by the same factor, about 0.9646, so their ratio stays 0.13.
    EXPECT_NEAR(g.arc_w / g.r, 12.064 / 92.8, 1e-12);
}

TEST(GaugeScaleTest, ValueTextAndScaleMarks) {
    struct Case {
        double mbps;
        const char *digits, *unit;
    };
    // The unit is chosen before rounding: 999.5 is below 1000 and reads "1000" in the smaller
    // unit, while 1234.5 becomes 1.2345 and reads "1.23". The number of decimals also follows the
    // unrounded value, so 99.96 keeps its one decimal as "100.0" but 100.4 has none.
    for (const Case& c :
         {Case{1234.5, "1.23", "Гбит/с"}, Case{99.96, "100.0", "Мбит/с"},
          Case{100.4, "100", "Мбит/с"}, Case{0.5, "0.5", "Мбит/с"}, Case{0.25, "0.2", "Мбит/с"},
          Case{999.5, "1000", "Мбит/с"}, Case{10000, "10.00", "Гбит/с"}}) {
        const auto [digits, unit] = gauge_value_text(c.mbps, "Мбит/с");
        EXPECT_EQ(digits, c.digits) << c.mbps;
        EXPECT_EQ(unit, c.unit) << c.mbps;
    }
    std::vector<std::string> labels;
    for (const auto& t : scale_ticks()) labels.push_back(t.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"0", "10", "100", "1G", "10G"}));
    // Steps of 500 from 500 to 9500 make 19 marks; without 1000, which carries the label 1G, 18
    // remain. That is why 1500 follows 500 directly.
    ASSERT_EQ(minor_ticks().size(), 18u);
    EXPECT_EQ(minor_ticks().front(), 500);
    EXPECT_EQ(minor_ticks()[1], 1500);
    EXPECT_EQ(minor_ticks().back(), 9500);
}

// The face and all five labels must show whatever the image's proportions: a missing "100"
// makes the scale read 0, 10, 1G, 10G.
TEST(GaugeScaleTest, FaceAndEveryScaleLabelLieInsideTheImage) {
    // The labels' widths and heights below hold only while this is the font size the dial draws
    // them in.
    const QFontMetricsF m(load_font(9));
    for (const QSizeF size : {QSizeF(420, 232), QSizeF(560, 250), QSizeF(300, 300),
                              QSizeF(800, 200), QSizeF(100, 100)}) {
        SCOPED_TRACE(QString("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
        const GaugeLayout g = gauge_layout(size.width(), size.height());
        const QRectF image(QPointF(0, 0), size);
        const double face = face_radius(g);
        EXPECT_TRUE(image.contains(QRectF(g.cx - face, g.cy - face, 2 * face, 2 * face)));
        for (const auto& tick : scale_ticks()) {
            // The anchor gives the label's horizontal centre and its top edge, hence half the
            // width to the left.
            const LabelAnchor at = scale_label_anchor(g, tick.value);
            const double w = m.horizontalAdvance(QString::fromStdString(tick.label));
            EXPECT_TRUE(image.contains(QRectF(at.x - w / 2, at.top, w, m.height()))) << tick.label;
        }
    }
}

// The value, its unit and the phase badge never touch the dial or each other, whatever the value
// and the pixel ratio; the digits keep the largest size that fits.
TEST(GaugeScaleTest, ValueTextsFitBetweenTheArcsEnds) {
    const Gauge::Options options;
    for (const double dpr : {1.0, 1.5, 2.0}) {
        // Nothing is drawn here. The image only lends its pixel ratio to the font metrics, so one
        // size serves the three layouts.
        QImage device(QSize(420, 232) * dpr, QImage::Format_ARGB32_Premultiplied);
        device.setDevicePixelRatio(dpr);
        for (const QSizeF size : {QSizeF(420, 232), QSizeF(560, 250), QSizeF(300, 300)}) {
            const GaugeLayout g = gauge_layout(size.width(), size.height());
            // The last two speeds lie past the end of the scale, where the needle stops but the
            // text still has to fit.
            for (const double mbps : {0.0, 9.96, 93.4, 980.0, 1234.5, 12310.0, 99999.0}) {
                for (const char* phase : {"ГОТОВО", "ПОИСК СЕРВЕРА…"}) {
                    SCOPED_TRACE(QString("%1 Mbit/s, %2 x %3 at %4, %5")
                                     .arg(mbps)
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(dpr)
                                     .arg(phase)
                                     .toStdString());
                    const auto [digits, unit] = gauge_value_text(mbps, options.unit);
                    // Measured at the full size from the options; the placement answers with a
                    // factor for shrinking it.
                    const QRectF digits_ink =
                        QFontMetricsF(load_font(options.value_size, true), &device)
                            .tightBoundingRect(QString::fromStdString(digits));
                    const QRectF unit_ink = QFontMetricsF(load_font(11), &device)
                                                .tightBoundingRect(QString::fromStdString(unit));
                    // The badge is its text plus 26 of width, and 22 high in the call below.
                    const double badge =
                        QFontMetricsF(load_font(9, true), &device).horizontalAdvance(phase) + 26;
                    const ValueTextPlaces at =
                        place_value_texts(g, size.height(),
                                          {digits_ink.width(), digits_ink.height(),
                                           unit_ink.width(), unit_ink.height(), badge, 22});
                    EXPECT_GT(at.digits_scale, 0.5);
                    EXPECT_LE(at.digits_scale, 1.0);
                    for (const Box& box : {at.digits, at.unit, at.badge})
                        EXPECT_TRUE(clear_of_dial(g, size.height(), box))
                            << box.left << ", " << box.top << " " << box.width << " x "
                            << box.height;
                    // Strict comparisons: the texts stand one under another and may not even share
                    // an edge.
                    EXPECT_LT(at.digits.bottom(), at.unit.top);
                    EXPECT_LT(at.unit.bottom(), at.badge.top);
                    // A little larger would reach the dial, unless they stand at their full size.
                    if (at.digits_scale < 1) {
                        // Two percent more, say 0.816 instead of 0.8, must already collide. This
                        // catches a placement that shrinks the digits further than it needs to.
                        const double grown = at.digits_scale * 1.02;
                        const double width = digits_ink.width() * grown;
                        // Grown about the dial's centre line with the bottom edge kept, so the
                        // digits extend sideways and upwards and keep their distance to the unit.
                        const Box wider{g.cx - width / 2,
                                        at.digits.bottom() - digits_ink.height() * grown, width,
                                        digits_ink.height() * grown};
                        EXPECT_FALSE(clear_of_dial(g, size.height(), wider));
                    }
                }
            }
        }
    }
}

// The clear area does not depend on the speed: the function gets no value, so it has to leave out
// the needle's places at both ends of the scale, whatever the needle shows now.
TEST(GaugeScaleTest, WhatTheDialLeavesClearForTexts) {
    const GaugeLayout g = gauge_layout(420, 232);
    struct Case {
        const char* what;
        Box box;
        bool clear;
    };
    // Boxes are left, top, width, height, with y growing downwards. At 10G the needle points 45
    // degrees down to the right, through points (c + d, y + d); the box from c + 30, y + 30 covers
    // d from 30 to 40. The band ends near d = 63, since 89.5 * 0.707 is about 63.3.
    const double c = g.cx, y = g.cy;
    for (const Case& k : {
             Case{"low in the middle", {c - 20, y + 60, 40, 20}, true},
             Case{"over the hub", {c - 10, y - 5, 20, 20}, false},
             Case{"where the needle stands at 10G", {c + 30, y + 30, 20, 10}, false},
             Case{"where the needle stands at 0", {c - 50, y + 30, 20, 10}, false},
             Case{"over the band's end", {c + 55, y + 60, 20, 10}, false},
             Case{"below the image", {c - 20, 230, 40, 10}, false},
             Case{"above the image", {c - 20, -1, 40, 10}, false},
         }) {
        EXPECT_EQ(clear_of_dial(g, 232, k.box), k.clear) << k.what;
    }
}

// Frames run only when the test says so.
class ManualFrameTimer final : public FrameTimer {
public:
    // Holds a single frame: scheduling again replaces the one that waits.
    void schedule(int ms, std::function<void()> frame) override {
        last_ms = ms;
        frame_ = std::move(frame);
    }
    void cancel() override { frame_ = nullptr; }
    bool pending() const override { return static_cast<bool>(frame_); }
    // Needs a pending frame; calling an empty std::function throws.
    void fire() {
        auto f = std::move(frame_);
        // Cleared before the call, because the frame may schedule its successor, and clearing
        // afterwards would drop it. A moved-from std::function need not be empty, so the move
        // alone would not make pending() false.
        frame_ = nullptr;
        f();
    }
    int last_ms = 0;

private:
    std::function<void()> frame_;
};

class GaugeAnimationTest : public ::testing::Test {
protected:
    GaugeAnimationTest() {
        auto timer = std::make_unique<ManualFrameTimer>();
        // Taken before the timer moves into the gauge, which owns it from then on; the pointer is
        // good for as long as the gauge lives.
        frames = timer.get();
        gauge = std::make_unique<Gauge>(nullptr, tm, Gauge::Options{.size = {420, 232}},
                                        std::move(timer));
    }
    // Declared before the gauge so that it is destroyed after it: the gauge is built on this
    // theme.
    Theme tm{true};
    ManualFrameTimer* frames;
    std::unique_ptr<Gauge> gauge;
};

TEST_F(GaugeAnimationTest, EachFrameClosesTwentyEightPercentThenSnaps) {
    gauge->start();
    gauge->animate_to(90);
    EXPECT_DOUBLE_EQ(gauge->display(), 90 * 0.28);  // the first step runs at once
    EXPECT_EQ(frames->last_ms, 33);
    // A model of the needle kept beside the real one. From 25.2 the gap is 64.8, so the next frame
    // should show 25.2 + 18.144 = 43.344.
    double expected = gauge->display();
    int steps = 1;
    while (frames->pending()) {
        const double gap = 90 - expected;
        frames->fire();
        ++steps;
        // The last stretch is jumped, as closing a share of the gap would never reach the target.
        // The limit 0.36 is 0.4 percent of the target 90.
        expected = std::abs(gap) < 0.36 ? 90 : expected + gap * 0.28;
        ASSERT_DOUBLE_EQ(gauge->display(), expected) << "step " << steps;
    }
    EXPECT_EQ(gauge->display(), 90);
    EXPECT_FALSE(gauge->animating());

    gauge->start();
    gauge->animate_to(100);
    steps = 1;
    while (frames->pending()) frames->fire(), ++steps;
    // The immediate step counts too. After 17 steps the gap is 100 * 0.72^17, about 0.376, which
    // is under 0.4 percent of 100, so the 18th step lands on the target. It also shows that
    // start() returned the needle to 0: from 90 it would take 11 steps.
    EXPECT_EQ(steps, 18);  // 0 -> 100 Mbit/s takes about 0.56 s
}

TEST_F(GaugeAnimationTest, ANewTargetRedirectsTheRunningChain) {
    gauge->start();
    gauge->animate_to(500);
    frames->fire();
    gauge->animate_to(20);  // no second chain: the pending frame heads for 20 now
    // The needle went to 140 and then 240.8 on its way to 500, well above 20, so the next frame
    // has to lower it.
    const double before = gauge->display();
    frames->fire();
    EXPECT_LT(gauge->display(), before);
    // The peak comes from the targets, not from the needle, which never got near 500.
    EXPECT_EQ(gauge->peak(), 500);
}

TEST_F(GaugeAnimationTest, IdleAnimateToAndRunningSetValueLeaveTheNeedle) {
    // A QImage gets a new cache key when its pixels change, so an equal key later proves that
    // nothing was redrawn.
    const qint64 drawn = gauge->image().cacheKey();
    gauge->animate_to(70);
    EXPECT_EQ(gauge->target(), 70);
    EXPECT_EQ(gauge->peak(), 70);
    EXPECT_EQ(gauge->display(), 0);
    EXPECT_FALSE(frames->pending());
    EXPECT_EQ(gauge->image().cacheKey(), drawn);

    // Starting also forgets the peak of 70; otherwise the 50 below could not become the peak.
    gauge->start();
    gauge->set_value(50);
    EXPECT_EQ(gauge->value(), 50);
    EXPECT_EQ(gauge->peak(), 50);
    EXPECT_EQ(gauge->display(), 0);
    // With the second argument true the needle follows at once, even while running. The peak keeps
    // the larger 50.
    gauge->set_value(40, true);
    EXPECT_EQ(gauge->display(), 40);
    EXPECT_EQ(gauge->peak(), 50);
}

TEST_F(GaugeAnimationTest, StopCancelsThePendingFrameAndShowsTheValue) {
    gauge->start();
    gauge->animate_to(300);
    // Without a pending frame here, the check after stop() would prove nothing.
    ASSERT_TRUE(frames->pending());
    // Negative speeds are held at 0, which the value shows after the stop.
    gauge->set_value(-4);
    gauge->stop();
    EXPECT_FALSE(frames->pending());
    EXPECT_FALSE(gauge->running());
    EXPECT_EQ(gauge->value(), 0);
    gauge->animate_to(10);  // not running: no frame
    EXPECT_FALSE(frames->pending());
}

// The parameter is true for the dark theme.
class GaugePixelsTest : public ::testing::TestWithParam<bool> {};

TEST_P(GaugePixelsTest, NeedleAndBandShowTheValue) {
    Theme tm(GetParam());
    Gauge gauge(nullptr, tm, {.size = {420, 232}});
    const Palette& p = tm.drawing();
    const GaugeLayout g = gauge_layout(420, 232);
    for (double v : {93.4, 1234.5}) {
        gauge.set_value(v, true);
        const QImage img = gauge.render(2);
        const double frac = gauge_fraction(v);
        // The colour at a distance from the centre, in the direction of a fraction of the scale.
        auto at = [&](double radius, double t) {
            return pixel_at(img, polar_point(g.cx, g.cy, radius, gauge_angle(t)));
        };
        const QColor needle = Palette::lighten(p.text, 0.05);
        EXPECT_TRUE(near_colour(at(g.r * 0.55, frac), needle))
            << v << describe(at(g.r * 0.55, frac));
        // 0.12 of the scale is 32.4 degrees back from the needle, where the same radius must show
        // something else.
        EXPECT_FALSE(near_colour(at(g.r * 0.55, frac - 0.12), needle)) << v;
        // Filled before the value, in the scale's gradient; plain track after it.
        const double before = frac * 0.6;
        // The gradient belongs to the whole scale, not to the filled part: the colour is mixed by
        // the position itself, about 0.296 for 93.4.
        EXPECT_TRUE(near_colour(at(g.r, before), Palette::mix(p.accent, p.accent_end(), before)))
            << v << describe(at(g.r, before));
        // Halfway between the value and the scale's end, plus 0.03: about 0.776 for 93.4 and 0.916
        // for 1234.5.
        const double after = (frac + 1) / 2 + 0.03;
        EXPECT_TRUE(near_colour(at(g.r, after), p.track, 8)) << v << describe(at(g.r, after));
    }
    gauge.set_value(0.5, true);  // below 1 Mbit/s: needle at the start, no band
    const QImage img = gauge.render(2);
    EXPECT_TRUE(
        near_colour(pixel_at(img, polar_point(g.cx, g.cy, g.r, gauge_angle(0.3))), p.track, 8));
    EXPECT_TRUE(near_colour(pixel_at(img, polar_point(g.cx, g.cy, g.r * 0.55, 225)),
                            Palette::lighten(p.text, 0.05)));
}

TEST_P(GaugePixelsTest, BackgroundFollowsTheTheme) {
    Theme tm(true);
    Gauge gauge(nullptr, tm, {.size = {420, 232}});
    // The gauge was built dark, so in the light run it has to repaint itself on this change.
    tm.set_dark(GetParam());
    const QImage shot = gauge.grab().toImage();
    const QColor corner = shot.pixelColor(3, 3);
    const GaugeLayout g = gauge_layout(420, 232);
    // Straight down, between the two ends of the scale, and outside the ring, which stands at 1.35
    // band widths. The point is about 109.3 below the centre, at y 228.7 of 232.
    const QColor face = pixel_at(shot, polar_point(g.cx, g.cy, g.r + g.arc_w * 1.7, -90));
    const Palette& p = tm.drawing();
    EXPECT_TRUE(near_colour(corner, p.surface, 2)) << describe(corner);
    EXPECT_TRUE(near_colour(face, Palette::mix(p.surface, p.bg, 0.5), 6)) << describe(face);
    // Tests the brightness without the palette, so a palette that did not switch is noticed too.
    EXPECT_EQ(corner.lightness() > 200, !GetParam()) << describe(corner);
}

TEST_P(GaugePixelsTest, EveryScaleLabelIsDrawn) {
    Theme tm(GetParam());
    Gauge gauge(nullptr, tm, {.size = {420, 232}});
    const QImage img = gauge.render(2);
    const GaugeLayout g = gauge_layout(420, 232);
    const QFontMetricsF m(load_font(9));
    const QColor muted = tm.drawing().muted;
    for (const auto& tick : scale_ticks()) {
        const LabelAnchor at = scale_label_anchor(g, tick.value);
        const double w = m.horizontalAdvance(QString::fromStdString(tick.label));
        int inked = 0;
        // Half a point is one device pixel at ratio 2. The bounds keep the samples inside the
        // image, and the wide tolerance of 40 also counts the softened edges of the thin glyphs.
        for (double y = std::max(0.0, at.top); y < std::min(232.0, at.top + m.height()); y += 0.5)
            for (double x = at.x - w / 2; x < at.x + w / 2; x += 0.5)
                inked += near_colour(pixel_at(img, {x, y}), muted, 40);
        EXPECT_GE(inked, 8) << tick.label;
    }
}

// How much of `line` over `under` a pixel shows: 0 none, 1 all.
double coverage(const QColor& pixel, const QColor& under, const QColor& line) {
    const double d[] = {line.redF() - under.redF(), line.greenF() - under.greenF(),
                        line.blueF() - under.blueF()};
    const double p[] = {pixel.redF() - under.redF(), pixel.greenF() - under.greenF(),
                        pixel.blueF() - under.blueF()};
    // Projects the pixel's difference from the background onto the line's difference: a quarter of
    // the way from one colour to the other gives 0.25. The two colours must differ, or this
    // divides by zero.
    const double t =
        (p[0] * d[0] + p[1] * d[1] + p[2] * d[2]) / (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    return std::clamp(t, 0.0, 1.0);
}

// Widths measured across each line along a ray from the centre, at eight device pixels a point.
TEST_P(GaugePixelsTest, RingAndHubOutlineHaveTheirWidths) {
    Theme tm(GetParam());
    Gauge gauge(nullptr, tm, {.size = {420, 232}});
    const Palette& p = tm.drawing();
    constexpr double DPR = 8;
    const QImage img = gauge.render(DPR);
    const GaugeLayout g = gauge_layout(420, 232);
    const QColor face = Palette::mix(p.surface, p.bg, 0.5);
    const double ring = g.r + g.arc_w * 1.35, hub = g.r * 0.115;
    struct Case {
        const char* what;
        // The edge is the radius of the line's middle; samples nearer the centre are compared with
        // the inside colour, the others with the outside one.
        double degrees, from, to, edge;
        QColor line, inside, outside;
        double width;
    };
    // Left of the centre nothing but the face lies around the ring; above the centre, at zero,
    // the hub's outline has its fill inside and the face outside.
    const Case cases[] = {
        {"ring", 180, g.r + g.arc_w * 0.8, g.r + g.arc_w * 1.8, ring,
         Palette::mix(p.border, p.surface, 0.35), face, face, 1.2},
        {"hub outline", 90, hub * 0.6, hub + 3, hub, p.accent, p.surface3, face, 2.2},
    };
    for (const Case& c : cases) {
        double covered = 0;
        // One sample per device pixel. Adding up partial coverage measures the width without
        // having to find the line's blurred edges: a ring 1.2 wide covers 9.6 samples, and 9.6 / 8
        // is 1.2 again.
        for (double rho = c.from; rho < c.to; rho += 1 / DPR)
            covered += coverage(pixel_at(img, polar_point(g.cx, g.cy, rho, c.degrees)),
                                rho < c.edge ? c.inside : c.outside, c.line);
        EXPECT_NEAR(covered / DPR, c.width, 0.08) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Themes, GaugePixelsTest, ::testing::Values(true, false),
                         [](const auto& test_param) {
                             // GoogleTest puts this after the test's name, so it must be unique
                             // and made of letters, digits or underscores.
                             return test_param.param ? "dark" : "light";
                         });

}  // namespace
