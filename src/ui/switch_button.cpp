/*
 * Paints a checkable button as a sliding switch and sizes it to fit its text. The checked state
 * comes from QAbstractButton, and the colours are read from the shell theme at each paint, so
 * nothing is cached between paints.
 */
#include "ui/switch_button.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

#include "ui/shell_theme.h"

namespace mrv::ui {
namespace {

constexpr int TRACK_W = 38;
constexpr int TRACK_H = 20;
constexpr int KNOB_INSET = 3;
constexpr int TEXT_GAP = 10;

}  // namespace

SwitchButton::SwitchButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setCheckable(true);
    setFont(ui::font(11));
    setCursor(Qt::PointingHandCursor);
    // Painted from the current palette, so a theme switch only needs a repaint.
    connect(&shell_theme(), &ui::Theme::changed, this, [this] { update(); });
}

QSize SwitchButton::sizeHint() const {
    const QFontMetrics metrics(font());
    // Width is track, gap and text, the same offsets paintEvent uses, so the two must change
    // together.
    return {TRACK_W + TEXT_GAP + metrics.horizontalAdvance(text()),
            std::max(TRACK_H, metrics.height()) + 2};
}

void SwitchButton::paintEvent(QPaintEvent*) {
    const ui::Palette& c = shell_theme().shell();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0.5, (height() - TRACK_H) / 2.0, TRACK_W, TRACK_H);
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? c.accent : c.border);
    p.drawRoundedRect(track, TRACK_H / 2.0, TRACK_H / 2.0);

    const double knob = TRACK_H - 2 * KNOB_INSET;
    // The knob is 20 - 2 * 3 = 14 wide. The track spans 0.5 to 38.5, so the knob starts at 3.5
    // when off and at 21.5 when on.
    const double x = isChecked() ? track.right() - KNOB_INSET - knob : track.left() + KNOB_INSET;
    p.setBrush(isChecked() ? QColor(Qt::white) : c.muted);
    p.drawEllipse(QRectF(x, track.top() + KNOB_INSET, knob, knob));

    p.setPen(c.text);
    p.setFont(font());
    p.drawText(QRect(TRACK_W + TEXT_GAP, 0, width() - TRACK_W - TEXT_GAP, height()),
               Qt::AlignLeft | Qt::AlignVCenter, text());
}

}  // namespace mrv::ui
