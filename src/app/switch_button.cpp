/*
 * Draws a two-state button by hand on top of Qt's checkable button. The base class keeps the
 * checked state and the text, and each paint reads both afresh. The palette is held by reference,
 * so it must outlive the button.
 */
#include "app/switch_button.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

#include "app/shell_theme.h"

namespace mrv::app {
namespace {

constexpr int TRACK_W = 38;
constexpr int TRACK_H = 20;
constexpr int KNOB_INSET = 3;
constexpr int TEXT_GAP = 10;

}  // namespace

SwitchButton::SwitchButton(const QString& text, const ui::Palette& colors, QWidget* parent)
    : QAbstractButton(parent), colors_(colors) {
    setText(text);
    setCheckable(true);
    setFont(app::font(11));
    setCursor(Qt::PointingHandCursor);
}

QSize SwitchButton::sizeHint() const {
    // Text no taller than the track gives a height of 20 + 2 = 22.
    const QFontMetrics metrics(font());
    return {TRACK_W + TEXT_GAP + metrics.horizontalAdvance(text()),
            std::max(TRACK_H, metrics.height()) + 2};
}

void SwitchButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0.5, (height() - TRACK_H) / 2.0, TRACK_W, TRACK_H);
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? colors_.accent : colors_.border);
    p.drawRoundedRect(track, TRACK_H / 2.0, TRACK_H / 2.0);

    const double knob = TRACK_H - 2 * KNOB_INSET;
    // The knob is 14 wide (20 - 2 * 3): its left edge is at 3.5 when off and at 38.5 - 3 - 14 =
    // 21.5 when on.
    const double x = isChecked() ? track.right() - KNOB_INSET - knob : track.left() + KNOB_INSET;
    p.setBrush(isChecked() ? QColor(Qt::white) : colors_.muted);
    p.drawEllipse(QRectF(x, track.top() + KNOB_INSET, knob, knob));

    p.setPen(colors_.text);
    p.setFont(font());
    p.drawText(QRect(TRACK_W + TEXT_GAP, 0, width() - TRACK_W - TEXT_GAP, height()),
               Qt::AlignLeft | Qt::AlignVCenter, text());
}

}  // namespace mrv::app
