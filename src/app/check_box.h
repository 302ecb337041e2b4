#pragma once
// A check box in the shell's colours: a small rounded box, filled with the accent and ticked when
// checked, with its text beside it. Drawn here because a style sheet can colour the box but can
// only draw the tick from an image file.

#include <QCheckBox>

#include "ui/palette.h"

namespace mrv::app {

class CheckBox : public QCheckBox {
public:
    static constexpr int BOX = 15;

    CheckBox(const QString& text, const ui::Palette& colors, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    // The text is as much a part of the control as the box.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    const ui::Palette& colors_;
};

}  // namespace mrv::app
