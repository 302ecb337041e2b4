/*
 * Checks the speed graph in two layers. Static functions turn stored speeds into plot points, a
 * smoothed curve and a place for the peak's label, and these are compared with numbers worked out
 * by hand. Then real graphs are filled and drawn, and pixels are read at the points the same
 * functions give, in both themes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

#include "ui/palette.h"
#include "ui/speed_graph.h"
#include "ui/theme.h"
#include "ui_test_support.h"

namespace {

using namespace mrv::ui;
using mrv::ui::test::describe;
using mrv::ui::test::near_colour;
using mrv::ui::test::pixel_at;

// The pixel tests build their graphs at this size too; points computed for another size would miss
// what is drawn.
const QSizeF PAGE_SIZE(404, 74);

TEST(GraphGeometryTest, SmoothingKeepsEveryPointAndAddsTwoBetweenNeighbours) {
    // Two points or fewer have nothing to bend and come back unchanged.
    for (int n : {0, 1, 2}) {
        std::vector<QPointF> pts;
        for (int i = 0; i < n; ++i) pts.emplace_back(i * 10, i * 3);
        EXPECT_EQ(SpeedGraph::smooth_points(pts), pts) << n;
    }
    const std::vector<QPointF> pts = {{0, 5}, {10, 40}, {20, 10}, {30, 30}, {40, 0}};
    const auto curve = SpeedGraph::smooth_points(pts);
    // Five points have four gaps with two extra points each: 5 + 8 = 13. An original point
    // therefore sits at each third index.
    ASSERT_EQ(curve.size(), 3 * pts.size() - 2);
    for (std::size_t i = 0; i < pts.size(); ++i) EXPECT_EQ(curve[i * 3], pts[i]) << i;
    // The first point stands in for its own missing neighbour, which eases the curve's start.
    const auto straight = SpeedGraph::smooth_points({{0, 0}, {10, 10}, {20, 20}});
    // These are Catmull-Rom values at 0.3 and 0.6 of a segment. With the first point doubled, the
    // slopes are 5 and 10, so at 0.3 x is 0.216 * 10 + 0.147 * 5 - 0.063 * 10 = 2.265.
    EXPECT_NEAR(straight[1].x(), 2.265, 1e-9);
    EXPECT_NEAR(straight[2].x(), 5.52, 1e-9);
    EXPECT_NEAR(straight[4].x(), 13.315, 1e-9);  // and the last one for its own
}

TEST(GraphGeometryTest, PointsSpanTheWidthAndTheTopIsTwentyPercentAboveThePeak) {
    const auto two = SpeedGraph::plot_points({100, 50}, PAGE_SIZE);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_DOUBLE_EQ(two[0].x(), 10);
    EXPECT_DOUBLE_EQ(two[1].x(), 394);
    // Margins of 10 leave 54 of the height. The peak stands at 64 - 45 = 19, and half of it at 64
    // - 22.5 = 41.5.
    EXPECT_DOUBLE_EQ(two[0].y(), 74 - 10 - 54 / 1.2);
    EXPECT_DOUBLE_EQ(two[1].y(), 74 - 10 - 54 / 1.2 / 2);

    // With no speed above zero the scale still has a height, so nothing is divided by zero and the
    // points lie on the bottom line.
    const auto zeros = SpeedGraph::plot_points(std::deque<double>(5, 0.0), PAGE_SIZE);
    for (const auto& p : zeros) EXPECT_DOUBLE_EQ(p.y(), 64);
    const auto small = SpeedGraph::plot_points({0.6, 0}, PAGE_SIZE);
    EXPECT_DOUBLE_EQ(small[0].y(), 64 - 54 * 0.6 / 1.2);  // below 1 the top stays at 1.2
}

// Wherever the peak falls, its label lies inside the plot, clear of the peak's ring and above
// the curve: at the right edge it used to sit under both.
TEST(GraphGeometryTest, ThePeaksLabelStandsClearOfItsRingAndTheCurve) {
    const QSizeF label(86, 8);
    struct Case {
        const char* what;
        std::deque<double> values;
    };
    const Case cases[] = {
        {"peak at the right edge", {100, 200, 400, 800, 22147}},
        {"peak at the left edge", {22147, 800, 400, 200, 100}},
        {"peak in the middle", {10, 50, 93, 60, 20, 5}},
        {"flat", std::deque<double>(170, 480)},
        {"two points", {0, 12310}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto pts = SpeedGraph::plot_points(c.values, PAGE_SIZE);
        // The first of equal maxima, which in the flat case is the leftmost point.
        const auto peak_at = std::max_element(c.values.begin(), c.values.end());
        const QPointF peak = pts[static_cast<std::size_t>(peak_at - c.values.begin())];
        const QRectF at = SpeedGraph::peak_label_rect(PAGE_SIZE, peak, label);
        EXPECT_EQ(at.size(), label);
        EXPECT_TRUE(QRectF(QPointF(0, 0), PAGE_SIZE).contains(at));
        EXPECT_FALSE(at.intersects(QRectF(peak - QPointF(5, 5), QSizeF(10, 10))));
        // The curve's glow is 6 wide.
        for (const QPointF& p : SpeedGraph::smooth_points(pts)) {
            // Half the glow on either side: the curve is tested wherever its glow could reach
            // under the label, not just its middle line.
            if (p.x() >= at.left() - 3 && p.x() <= at.right() + 3) {
                EXPECT_GT(p.y() - 3, at.bottom()) << p.x() << ", " << p.y();
            }
        }
    }
}

TEST(GraphTest, KeepsTheNewestPointsAndClampsNegatives) {
    Theme tm;
    SpeedGraph graph(nullptr, tm, {404, 74});
    // Speeds 0 to 170 are 171 values, one more than the graph keeps, so the 0 drops out at the
    // front.
    for (int i = 0; i < 171; ++i) graph.add(i);
    ASSERT_EQ(graph.points().size(), 170u);
    EXPECT_EQ(graph.points().front(), 1);
    EXPECT_EQ(graph.points().back(), 170);
    graph.add(-3);
    EXPECT_EQ(graph.points().back(), 0);
    graph.clear();
    EXPECT_TRUE(graph.points().empty());
}

TEST(GraphTest, HintUntilTwoPoints) {
    Theme tm;
    SpeedGraph graph(nullptr, tm, {404, 74});
    const QImage empty = graph.render(1);
    graph.add(50);
    // A single point gives no curve, so the picture must equal the empty one pixel for pixel.
    EXPECT_EQ(graph.render(1), empty);
    const QColor hint_area = pixel_at(empty, {202, 37 + 2});
    EXPECT_FALSE(near_colour(hint_area, tm.drawing().surface, 4)) << "no hint drawn";
    graph.add(60);
    EXPECT_NE(graph.render(1), empty);
}

class GraphColourTest : public ::testing::TestWithParam<bool> {};

TEST_P(GraphColourTest, PeakMarkerSitsOnTheFirstHighestPointInTheCurveColour) {
    Theme tm(GetParam());
    SpeedGraph graph(nullptr, tm, {404, 74});
    for (double v : {10, 50, 50}) graph.add(v);
    const Palette& p = tm.drawing();
    // A tone is a pointer to a palette member rather than a colour, so the same choice gives each
    // theme's own shade.
    for (const SpeedGraph::Tone tone : {&Palette::success, &Palette::accent}) {
        graph.set_color(tone);
        const QColor curve = p.*tone;
        const std::string key = tone == &Palette::success ? "success" : "accent";
        const QImage img = graph.render(2);
        const auto pts = SpeedGraph::plot_points(graph.points(), PAGE_SIZE);
        // The peak marker is a ring filled with the surface; the newest point a filled dot.
        EXPECT_TRUE(near_colour(pixel_at(img, pts[1]), p.surface, 10))
            << key << describe(pixel_at(img, pts[1]));
        EXPECT_TRUE(near_colour(pixel_at(img, pts[1] + QPointF(4, 0)), curve, 40)) << key;
        // The newest point is as high as the peak and still gets the plain dot, so the marker went
        // to the first of the two.
        EXPECT_TRUE(near_colour(pixel_at(img, pts[2]), curve, 10))
            << key << describe(pixel_at(img, pts[2]));
    }
}

// The fill is a veil: a third of 190 at the image's top, fading with the 1.25th power of the
// distance to its bottom.
TEST_P(GraphColourTest, FillUnderTheCurveIsAFaintFadingVeil) {
    Theme tm(GetParam());
    SpeedGraph graph(nullptr, tm, {404, 74});
    // Equal speeds make a level curve at y 19, leaving the fill below it undisturbed.
    for (double v : {100, 100, 100}) graph.add(v);
    const Palette& p = tm.drawing();
    const QImage img = graph.render(1);
    // Rows between the grid lines, from under the curve's halo (y 19 to 22) to the bottom margin.
    for (int row : {26, 30, 44, 57, 62}) {
        // The middle of the pixel row. Row 26 gives 63.3 * (1 - 26.5 / 74)^1.25, about 36.4 of
        // 255, or 14 percent accent over the surface.
        const double y = row + 0.5;
        const double alpha = 190.0 / 3 * std::pow(1 - y / 74, 1.25);
        const QColor expected = Palette::alpha_over(p.accent, p.surface, alpha / 255);
        const QColor actual = pixel_at(img, {202, static_cast<double>(row)});
        EXPECT_TRUE(near_colour(actual, expected, 4))
            << "row " << row << ": " << describe(actual) << " instead of " << describe(expected);
    }
}

TEST_P(GraphColourTest, ThemeChangeRepaintsTheGraph) {
    // Starts in the opposite theme, so the switch below is a real change in both runs.
    Theme tm(!GetParam());
    SpeedGraph graph(nullptr, tm, {404, 74});
    graph.add(1);
    graph.add(2);
    tm.set_dark(GetParam());
    // Reads the graph's own image without asking for a render, so the graph must have redrawn it
    // when the theme changed. The corner lies in the margin, away from the curve.
    const QColor corner = pixel_at(graph.image(), {2, 2});
    EXPECT_TRUE(near_colour(corner, tm.drawing().surface, 2)) << describe(corner);
    EXPECT_EQ(corner.lightness() > 200, !GetParam());
}

INSTANTIATE_TEST_SUITE_P(Themes, GraphColourTest, ::testing::Values(true, false),
                         [](const auto& test_param) {
                             return test_param.param ? "dark" : "light";
                         });

}  // namespace
