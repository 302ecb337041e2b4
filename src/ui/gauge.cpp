/*
 * Paints the dial as an image and moves its needle from frame to frame. The state is four speeds:
 * the last reported one, the one the needle shows, the one it glides to and the peak. start()
 * opens a run at zero; within it set_value() records a reading and animate_to() starts step(),
 * which reschedules itself through the frame timer until the needle arrives. render() lays the
 * glow, band, marks, needle and texts over two cached layers, placing them with the functions of
 * gauge_geometry. A small accessibility class hands the reported speed to screen readers.
 */
#include "ui/gauge.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QConicalGradient>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/drawing.h"
#include "ui/theme.h"
#include "util/format.h"

namespace mrv::ui {
namespace {

QColor qc(const QColor& color, double alpha = 255) {
    return Palette::with_alpha(color, alpha);
}

// An arc band on radius r from fraction t0 to t1, stroked with `brush`.
void ribbon(QPainter& p, const GaugeLayout& g, double t0, double t1, double width,
            const QBrush& brush, Qt::PenCapStyle cap) {
    const QRectF box(g.cx - g.r, g.cy - g.r, 2 * g.r, 2 * g.r);
    QPainterPath path;
    // arcTo() joins the current position to the arc's start with a line, so without this move a
    // stray line would run in from the origin.
    path.arcMoveTo(box, gauge_angle(t0));
    // The sweep is negative because angles fall as the fraction grows, which makes the arc run
    // clockwise: from 0 to 1 it is -45 - 225 = -270 degrees.
    path.arcTo(box, gauge_angle(t0), gauge_angle(t1) - gauge_angle(t0));
    p.strokePath(path, QPen(brush, width, Qt::SolidLine, cap, Qt::RoundJoin));
}

void disc(QPainter& p, QPointF c, double radius, const QColor& color) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(c, radius, radius);
}

// Text with its horizontal centre at `cx` and the top of its ascent at `top`.
void text_centred(QPainter& p, const QString& text, const QFont& font, double cx, double top,
                  const QColor& color) {
    const QFontMetricsF m(font);
    p.setFont(font);
    p.setPen(color);
    p.drawText(QPointF(cx - m.horizontalAdvance(text) / 2, top + m.ascent()), text);
}

// The accent gradient runs over the whole scale: accent at its start, accent_end at its end.
QConicalGradient band_gradient(const GaugeLayout& g, const Palette& pal) {
    QConicalGradient grad(QPointF(g.cx, g.cy), gauge_angle(1.0));
    const QColor start = qc(pal.accent), end = qc(pal.accent_end());
    grad.setColorAt(0.0, end);
    grad.setColorAt(0.75, start);  // 270 degrees anticlockwise from the end is the start
    // Holds the start colour for another 18 degrees past the start (0.05 of a turn), so the band's
    // round cap there does not pick up the blend back to the end colour.
    grad.setColorAt(0.80, start);
    grad.setColorAt(1.0, end);
    return grad;
}

void draw_scale(QPainter& p, const GaugeLayout& g, const Palette& pal) {
    const double inner = g.r - g.arc_w / 2;
    const QFont& label_font = load_font(9);
    const QFontMetricsF m(label_font);
    p.setFont(label_font);
    for (const auto& tick : scale_ticks()) {
        const double a = gauge_angle(gauge_fraction(tick.value));
        // Set again for each tick, since drawing the previous label replaced this pen with a plain
        // one.
        p.setPen(QPen(qc(pal.muted), 1.6, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(polar_point(g.cx, g.cy, inner - 3, a), polar_point(g.cx, g.cy, inner - 12, a));
        const LabelAnchor at = scale_label_anchor(g, tick.value);
        const QString label = QString::fromStdString(tick.label);
        p.setPen(qc(pal.muted));
        p.drawText(QPointF(at.x - m.horizontalAdvance(label) / 2, at.top + m.ascent()), label);
    }
    p.setPen(QPen(qc(Palette::mix(pal.muted, pal.surface, 0.6)), 1.1, Qt::SolidLine, Qt::FlatCap));
    for (double v : minor_ticks()) {
        const double a = gauge_angle(gauge_fraction(v));
        p.drawLine(polar_point(g.cx, g.cy, inner - 3, a), polar_point(g.cx, g.cy, inner - 8, a));
    }
}

void draw_needle(QPainter& p, const GaugeLayout& g, const Palette& pal, double v) {
    // Radians for std::sin and std::cos; polar_point() takes the same angle in degrees.
    const double a = gauge_angle(gauge_fraction(v)) * M_PI / 180.0;
    const QPointF c(g.cx, g.cy);
    // Unit vector across the needle, with y pointing down: at the top of the scale (90 degrees) it
    // is (-1, 0), so the base lies level.
    const QPointF n(-std::sin(a), -std::cos(a));
    // The base 0.045, the tail 0.13 and the shadow offset 2.2 appear again in gauge_geometry.cpp
    // as NEEDLE_HALF, HUB and SHADOW. Change them together, or clear_of_dial() will place texts by
    // a needle of another shape.
    const double half_base = g.r * 0.045;
    const QPointF tip =
        polar_point(g.cx, g.cy, g.r - g.arc_w * 1.25, gauge_angle(gauge_fraction(v)));
    const QPointF tail = polar_point(g.cx, g.cy, -g.r * 0.13, gauge_angle(gauge_fraction(v)));
    const QPolygonF needle({c + n * half_base, tip, c - n * half_base, tail});
    p.setPen(Qt::NoPen);
    p.setBrush(qc(Palette::mix(pal.bg, pal.shadow, pal.is_dark ? 0.5 : 0.3), 90));
    p.drawPolygon(needle.translated(2.2, 2.2));
    p.setBrush(qc(Palette::lighten(pal.text, 0.05)));
    p.drawPolygon(needle);
}

void draw_hub(QPainter& p, const GaugeLayout& g, const Palette& pal) {
    const double hub = g.r * 0.115;
    p.setPen(QPen(qc(pal.accent), 2.2));
    p.setBrush(qc(pal.surface3));
    p.drawEllipse(QPointF(g.cx, g.cy), hub, hub);
    disc(p, QPointF(g.cx, g.cy), hub * 0.42, qc(pal.accent));
}

QImage new_layer(QSize size, double dpr, const QColor& fill) {
    // The buffer is in physical pixels while painters keep working in logical ones, thanks to the
    // ratio set next: 560 x 250 at ratio 1.5 gives 840 x 375.
    QImage img(size * dpr, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(fill);
    return img;
}

void antialias(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
}

}  // namespace

namespace {

// What screen readers learn of the gauge: a meter with the speed as its value, in Mbit/s.
class GaugeAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit GaugeAccessible(Gauge* gauge)
        : QAccessibleWidget(gauge, QAccessible::Indicator, "Спидометр") {}

    // Qt reaches the value methods through this cast. The static_cast matters: the value interface
    // is the second base, so its address differs from `this`, and a bare void* would point at the
    // wrong base.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value)
            return QString::fromStdString(format_speed(gauge()->value()));
        return QAccessibleWidget::text(kind);
    }
    // Reports the recorded speed, not the needle's position, so a reader does not hear the
    // in-between values of a glide.
    QVariant currentValue() const override { return gauge()->value(); }
    void setCurrentValue(const QVariant&) override {}  // the gauge only shows
    QVariant maximumValue() const override { return 10'000.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 0.0; }

private:
    Gauge* gauge() const { return static_cast<Gauge*>(widget()); }
};

// Qt offers objects of other classes here too; null tells it that this factory has nothing for
// them.
QAccessibleInterface* gauge_accessible(const QString&, QObject* object) {
    auto* gauge = qobject_cast<Gauge*>(object);
    return gauge ? new GaugeAccessible(gauge) : nullptr;
}

}  // namespace

// `timer` must not be null, since step() and stop() use it unchecked. The base is initialised
// first, so it reads options.size before the options are moved away. The static makes the
// accessibility factory register once, however many gauges are built.
Gauge::Gauge(QWidget* parent, Theme& theme, Options options, std::unique_ptr<FrameTimer> timer)
    : DrawnWidget(parent, theme, options.size),
      options_(std::move(options)),
      job_(std::move(timer)) {
    static const bool accessible = (QAccessible::installFactory(gauge_accessible), true);
    (void)accessible;
    redraw();
}

void Gauge::set_value(double v, bool instant) {
    // Negative speeds become 0, and so does NaN, because std::max returns its first argument when
    // the comparison fails.
    value_ = std::max(0.0, v);
    // Comes after value_ is stored, so a reader that answers the event by asking for the value
    // gets the new one.
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent changed(this, value_);
        QAccessible::updateAccessibility(&changed);
    }
    peak_ = std::max(peak_, value_);
    // During a run a reading that is not instant leaves the needle where it is; animate_to() moves
    // it.
    if (instant || !running_) {
        display_ = value_;
        redraw();
    }
}

// The peak takes the target at once, so its mark gets there before the needle. If a glide is under
// way only the target changes and the pending frame picks it up; calling step() again would add an
// extra move.
void Gauge::animate_to(double target) {
    target_ = std::max(0.0, target);
    peak_ = std::max(peak_, target_);
    if (running_ && !animating_) {
        animating_ = true;
        step();
    }
}

void Gauge::step() {
    if (!running_ || !animating_) {
        animating_ = false;
        return;
    }
    const double diff = target_ - display_;
    // Each frame covers 28% of what is left, which alone would never arrive, so the needle snaps
    // once close. Gliding from 0 to 100 shows 28, 48.2, 62.7 and so on, and snaps when less than
    // 0.4 remains. The floor of 0.2 keeps the threshold above zero for a target of 0.
    if (std::abs(diff) < std::max(0.2, target_ * 0.004)) {
        display_ = target_;
        animating_ = false;
        redraw();
        return;
    }
    display_ += diff * 0.28;
    redraw();
    job_->schedule(ANIM_MS, [this] { step(); });
}

void Gauge::set_phase(const std::string& text) {
    // Every progress report names its phase again; only a new name changes the picture.
    if (text == phase_) return;
    phase_ = text;
    redraw();
}

// Keeps the phase. A frame left from an earlier glide finds target and needle both at 0 and ends
// there.
void Gauge::start() {
    running_ = true;
    value_ = display_ = peak_ = target_ = 0.0;
    redraw();
}

// From here render() shows value_ instead of display_, so a glide cut short jumps to the last
// recorded speed. The peak stays.
void Gauge::stop() {
    running_ = false;
    animating_ = false;
    job_->cancel();
    redraw();
}

// The state is cleared before stop() because stop() does the redraw.
void Gauge::reset() {
    value_ = display_ = peak_ = target_ = 0.0;
    phase_.clear();
    stop();
}

// What does not move is drawn once per theme and pixel ratio: the face below the glow, and the
// track with its scale above it.
const Gauge::Layers& Gauge::layers(double dpr) const {
    const Palette* pal_ptr = &theme_.drawing();
    // Palettes are compared by address, so colours altered inside the same Palette object would
    // keep the old layers. The size needs no check, as it is fixed at construction.
    if (layers_.palette == pal_ptr && layers_.dpr == dpr) return layers_;
    const Palette& pal = *pal_ptr;
    const QSize size = options_.size;
    const GaugeLayout g = gauge_layout(size.width(), size.height());
    const QPointF centre(g.cx, g.cy);

    layers_.face = new_layer(size, dpr, qc(pal.surface));
    QPainter face(&layers_.face);
    antialias(face);
    disc(face, centre, face_radius(g), qc(Palette::mix(pal.surface, pal.bg, 0.5)));
    face.setPen(QPen(qc(Palette::mix(pal.border, pal.surface, 0.35)), 1.2));
    face.setBrush(Qt::NoBrush);
    const double ring = g.r + g.arc_w * 1.35;
    face.drawEllipse(centre, ring, ring);

    // Transparent around the track, so that the wider glow painted beneath stays visible on both
    // sides of it.
    layers_.scale = new_layer(size, dpr, Qt::transparent);
    QPainter scale(&layers_.scale);
    antialias(scale);
    ribbon(scale, g, 0, 1, g.arc_w, qc(pal.track), Qt::FlatCap);
    if (options_.show_ticks) draw_scale(scale, g, pal);

    layers_.palette = pal_ptr;
    layers_.dpr = dpr;
    return layers_;
}

QImage Gauge::render(double dpr) const {
    const Palette& pal = theme_.drawing();
    const Layers& cached = layers(dpr);
    // Each frame is painted on a copy, which keeps the cached face free of needle and texts.
    QImage img = cached.face.copy();
    QPainter p(&img);
    antialias(p);

    const GaugeLayout g = gauge_layout(options_.size.width(), options_.size.height());
    const double shown = running_ ? display_ : value_;
    const double frac = gauge_fraction(shown);

    // 0.004 of the arc is about 1.04 Mbit/s. Below that nothing is drawn, as the round cap would
    // leave a blob at the start even for zero.
    if (frac > 0.004) {
        ribbon(p, g, 0, frac, g.arc_w * 2.9, qc(pal.accent, 26), Qt::FlatCap);
        ribbon(p, g, 0, frac, g.arc_w * 2.05, qc(pal.accent, 44), Qt::FlatCap);
    }
    p.drawImage(QPointF(0, 0), cached.scale);
    if (frac > 0.004) {
        ribbon(p, g, 0, frac, g.arc_w, band_gradient(g, pal), Qt::RoundCap);
        const QPointF end = polar_point(g.cx, g.cy, g.r, gauge_angle(frac));
        // The radius factor 0.85 is END_DISC in gauge_geometry.cpp, which keeps the texts clear of
        // this glow; the two must agree.
        disc(p, end, g.arc_w * 0.85, qc(pal.accent2, 42));
        disc(p, end, g.arc_w * 0.3, qc(Palette::lighten(pal.accent2, 0.3)));
    }
    if (gauge_fraction(peak_) > 0.004)
        disc(p, polar_point(g.cx, g.cy, g.r, gauge_angle(gauge_fraction(peak_))), g.arc_w * 0.3,
             qc(Palette::lighten(pal.text, 0.1), 210));
    draw_needle(p, g, pal, shown);
    draw_hub(p, g, pal);
    draw_texts(p, g, pal, shown);
    return img;
}

void Gauge::draw_texts(QPainter& p, const GaugeLayout& g, const Palette& pal, double shown) const {
    const auto [digits_text, unit_text] = gauge_value_text(shown, options_.unit);
    const QString digits = QString::fromStdString(digits_text);
    const QString unit = QString::fromStdString(unit_text);
    const QString phase = QString::fromStdString(phase_);
    const QFont& digits_font = load_font(options_.value_size, true);
    const QFont& unit_font = load_font(11);
    const QFont& badge_font = load_font(9, true);
    // The texts are placed by their ink, measured on the image they are drawn into.
    const QRectF digits_ink = QFontMetricsF(digits_font, p.device()).tightBoundingRect(digits);
    const QRectF unit_ink = QFontMetricsF(unit_font, p.device()).tightBoundingRect(unit);
    constexpr double BADGE_HEIGHT = 22, BADGE_PADDING = 26;
    const double badge_width =
        QFontMetricsF(badge_font, p.device()).horizontalAdvance(phase) + BADGE_PADDING;
    const ValueTextPlaces at =
        place_value_texts(g, options_.size.height(),
                          {digits_ink.width(), digits_ink.height(), unit_ink.width(),
                           unit_ink.height(), badge_width, BADGE_HEIGHT});

    p.save();
    // Moving before scaling keeps the box position in image pixels, so only the digits shrink.
    p.translate(at.digits.left, at.digits.top);
    p.scale(at.digits_scale, at.digits_scale);
    p.setFont(digits_font);
    p.setPen(qc(pal.text));
    // drawText() starts from the baseline, so subtracting the ink's own corner puts the ink
    // exactly on the box: ink starting at (3, -30) is drawn from (-3, 30).
    p.drawText(-digits_ink.topLeft(), digits);
    p.restore();
    p.setFont(unit_font);
    p.setPen(qc(pal.text_dim));
    p.drawText(QPointF(at.unit.left, at.unit.top) - unit_ink.topLeft(), unit);
    if (phase_.empty()) return;

    const QColor& c = pal.accent;
    const QRectF badge(at.badge.left, at.badge.top, at.badge.width, at.badge.height);
    p.setPen(Qt::NoPen);
    p.setBrush(qc(Palette::mix(c, pal.surface, pal.is_dark ? 0.86 : 0.9)));
    p.drawRoundedRect(badge, BADGE_HEIGHT * 0.42, BADGE_HEIGHT * 0.42);
    text_centred(p, phase, badge_font, g.cx, badge.center().y() - 5.2,
                 qc(pal.is_dark ? Palette::lighten(c, 0.4) : Palette::darken(c, 0.15)));
}

}  // namespace mrv::ui
