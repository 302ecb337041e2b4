#pragma once
// A check box in the shell's colours: a small rounded box, filled with the accent and ticked when
// checked, with its text beside it. Drawn here because a style sheet can colour the box but can
// only draw the tick from an image file.

#include <QCheckBox>

namespace mrv::ui {

class CheckBox : public QCheckBox {
public:
    static constexpr int BOX = 15;

    explicit CheckBox(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    // The text is as much a part of the control as the box.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

}  // namespace mrv::ui
