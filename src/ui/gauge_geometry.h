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

// A rectangle in the image's logical pixels.
struct Box {
    double left, top, width, height;
    double right() const { return left + width; }
    double bottom() const { return top + height; }
};
// Whether `box` stays clear of everything the dial draws: the hub, the needle wherever it points,
// the band with its glow, end marks and ticks, and the scale labels. Below the hub that leaves the
// wedge between the two ends of the arc, down to the image's bottom.
bool clear_of_dial(const GaugeLayout& g, double image_height, const Box& box);

// The texts under the hub at their full sizes: the digits' ink, the unit's and the phase badge's
// line.
struct ValueTextSizes {
    double digits_width, digits_height;
    double unit_width, unit_height;
    double badge_width, badge_height;
};
// Where the texts stand: the digits drawn at `digits_scale` of their full size (1 when they fit,
// less when a wide value would reach the dial), each text's box in the image.
struct ValueTextPlaces {
    double digits_scale;
    Box digits, unit, badge;
};
// The badge sits at the foot of the image, the unit above it and the digits above the unit, all
// centred and all clear of the dial; the badge's place is kept while it is hidden, so the digits do
// not jump when it comes.
ValueTextPlaces place_value_texts(const GaugeLayout& g, double image_height,
                                  const ValueTextSizes& sizes);

// Labelled scale values with their texts, and the unlabelled minor marks.
struct ScaleTick {
    double value;
    std::string label;
};
const std::vector<ScaleTick>& scale_ticks();
const std::vector<double>& minor_ticks();

}  // namespace mrv::ui
