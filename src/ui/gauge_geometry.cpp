#include "ui/gauge_geometry.h"

#include <algorithm>
#include <cmath>

#include "ui/drawing.h"
#include "util/format.h"

namespace mrv::ui {
namespace {

constexpr double FACE = 1.9;         // the face reaches r + arc_w * FACE
constexpr double LABEL_RING = 2.05;  // scale labels hang from r + arc_w * LABEL_RING ...
constexpr double LABEL_RISE = 5;     // ... their text starting this far above it
constexpr double EDGE = 1;           // kept clear at the image's top and bottom for soft edges
constexpr double HUB = 0.13;         // the hub and the needle's tail reach r * HUB from the centre
constexpr double NEEDLE_HALF = 0.045;  // half the needle's base, in r
constexpr double SHADOW = 2.2;         // the needle's shadow lies this far right and down
constexpr double END_DISC = 0.85;      // the glow at the value's end of the band, in arc_w
constexpr double CLEAR = 2;            // kept between a text and any drawing
constexpr double UNIT_GAP = 4;         // between the digits' ink and the unit
constexpr double BADGE_GAP = 4;        // between the unit and the badge

}  // namespace

double gauge_fraction(double mbps) {
    if (!(mbps > 0)) return 0.0;
    const double t = std::log10(std::max(1.0, mbps)) / std::log10(10001.0);
    return std::clamp(t, 0.0, 1.0);
}

double gauge_angle(double t) {
    return 225.0 - 270.0 * std::clamp(t, 0.0, 1.0);
}

GaugeLayout gauge_layout(double width, double height) {
    double r = std::min(width * 0.3, height * 0.4);
    double arc_w = std::max(8.0, std::min(width, height) * 0.052);
    // From the top of the "100" label down to the face's lowest point; a gauge too tall for the
    // image shrinks as a whole, band and radius alike.
    const double room = height - 2 * EDGE - LABEL_RISE;
    const double tall = 2 * r + arc_w * (LABEL_RING + FACE);
    if (tall > room) {
        r *= room / tall;
        arc_w *= room / tall;
    }
    // A little above the middle, as far as the top label and the face allow.
    const double highest = EDGE + LABEL_RISE + r + arc_w * LABEL_RING;
    const double lowest = height - EDGE - (r + arc_w * FACE);
    return {width / 2.0, std::max(highest, std::min(height * 0.47, lowest)), r, arc_w};
}

double face_radius(const GaugeLayout& g) {
    return g.r + g.arc_w * FACE;
}

LabelAnchor scale_label_anchor(const GaugeLayout& g, double value) {
    const QPointF at =
        polar_point(g.cx, g.cy, g.r + g.arc_w * LABEL_RING, gauge_angle(gauge_fraction(value)));
    return {at.x(), at.y() - LABEL_RISE};
}

std::pair<std::string, std::string> gauge_value_text(double mbps, const std::string& unit) {
    if (mbps >= 1000) return {format_fixed(mbps / 1000.0, 2), "Гбит/с"};
    return {format_fixed(mbps, mbps < 100 ? 1 : 0), unit};
}

bool clear_of_dial(const GaugeLayout& g, double image_height, const Box& box) {
    if (box.top < EDGE || box.bottom() > image_height - EDGE) return false;
    // Below the hub and its tail.
    const double top = box.top - g.cy;
    if (top < g.r * HUB + CLEAR) return false;
    // Everything the dial draws off its centre lies along the arc, which reaches down to the two
    // diagonals through the centre; the needle points along them at either end of the scale. What
    // widens those lines most (the needle with its shadow, or the glow at the band's end) sets how
    // far inside the wedge between them a text must stay.
    const double reach = std::max(g.r * NEEDLE_HALF + SHADOW * std::sqrt(2.0), g.arc_w * END_DISC);
    const double margin = (reach + CLEAR) * std::sqrt(2.0);
    const double half = std::max(std::abs(box.left - g.cx), std::abs(box.right() - g.cx));
    return half <= top - margin;
}

ValueTextPlaces place_value_texts(const GaugeLayout& g, double image_height,
                                  const ValueTextSizes& sizes) {
    const auto centred = [&](double width, double height, double bottom) {
        return Box{g.cx - width / 2, bottom - height, width, height};
    };
    ValueTextPlaces places{};
    places.badge = centred(sizes.badge_width, sizes.badge_height, image_height - EDGE);
    places.unit = centred(sizes.unit_width, sizes.unit_height, places.badge.top - BADGE_GAP);
    const double digits_bottom = places.unit.top - UNIT_GAP;
    // The widest digits that fit: their box's top corners meet the wedge, or their full size.
    const auto digits_at = [&](double scale) {
        return centred(sizes.digits_width * scale, sizes.digits_height * scale, digits_bottom);
    };
    double low = 0, high = 1;
    if (!clear_of_dial(g, image_height, digits_at(high))) {
        for (int i = 0; i < 40; ++i) {
            const double mid = (low + high) / 2;
            (clear_of_dial(g, image_height, digits_at(mid)) ? low : high) = mid;
        }
        high = low;
    }
    places.digits_scale = high;
    places.digits = digits_at(high);
    return places;
}

const std::vector<ScaleTick>& scale_ticks() {
    static const std::vector<ScaleTick> ticks = [] {
        std::vector<ScaleTick> out;
        for (double v : {0.0, 10.0, 100.0, 1000.0, 10000.0}) {
            const bool giga = v >= 1000;
            out.push_back({v, format_fixed(giga ? v / 1000 : v, 0) + (giga ? "G" : "")});
        }
        return out;
    }();
    return ticks;
}

const std::vector<double>& minor_ticks() {
    static const std::vector<double> marks = [] {
        std::vector<double> out;
        for (int i = 1; i < 20; ++i) {
            const double v = 10000.0 * i / 20;
            const bool near_label =
                std::any_of(scale_ticks().begin(), scale_ticks().end(),
                            [v](const ScaleTick& t) { return std::abs(t.value - v) < 250; });
            if (!near_label) out.push_back(v);
        }
        return out;
    }();
    return marks;
}

}  // namespace mrv::ui
