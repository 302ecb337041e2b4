#pragma once
// An on/off switch in the shell's colours: a rounded track, filled with the accent when on, its
// knob at the side of the state, and the text beside it.

#include <QAbstractButton>

#include "ui/palette.h"

namespace mrv::app {

class SwitchButton : public QAbstractButton {
public:
    SwitchButton(const QString& text, const ui::Palette& colors, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const ui::Palette& colors_;
};

}  // namespace mrv::app
