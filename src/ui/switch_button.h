#pragma once
// An on/off switch in the shell's colours: a rounded track, filled with the accent when on, its
// knob at the side of the state, and the text beside it.

#include <QAbstractButton>

namespace mrv::ui {

class SwitchButton : public QAbstractButton {
public:
    explicit SwitchButton(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace mrv::ui
