#pragma once
// The speedometer's scale and layout as plain numbers, shared by drawing, tests and tools.

#include <string>
#include <utility>
#include <vector>

namespace mrv::ui {

// Fraction of the arc for a speed in Mbit/s: logarithmic from 1 to 10001, 0 at and below 1.
double gauge_fraction(double mbps);
// Angle in degrees of an arc fraction: 225 at the start, 90 at the top, -45 at the end.
double gauge_angle(double t);

struct GaugeLayout {
    double cx, cy, r, arc_w;
};
// Centre, radius and band width of the dial in an image of `width` x `height`, placed so that the
// whole face and every scale label lie inside it.
GaugeLayout gauge_layout(double width, double height);

// The radius of the face, the disc behind the whole dial.
double face_radius(const GaugeLayout& g);

// Where a scale value's label stands: the horizontal centre and the top of its text.
struct LabelAnchor {
    double x, top;
};
LabelAnchor scale_label_anchor(const GaugeLayout& g, double value);

// The big number and its unit: Gbit/s with two decimals from 1000 on, one decimal below 100.
std::pair<std::string, std::string> gauge_value_text(double mbps, const std::string& unit);

// Labelled scale values with their texts, and the unlabelled minor marks.
struct ScaleTick {
    double value;
    std::string label;
};
const std::vector<ScaleTick>& scale_ticks();
const std::vector<double>& minor_ticks();

}  // namespace mrv::ui
