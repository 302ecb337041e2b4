#pragma once
// An option menu whose arrow is a drawn chevron: a style sheet can place an arrow only from an
// image file, and a styled combo box has none of its own.

#include <QColor>
#include <QComboBox>

#include "ui/palette.h"

namespace mrv::ui {

class ChevronMenu : public QComboBox {
public:
    // The chevron in the current palette's `arrow_colour` (e.g. `&ui::Palette::muted`), centred
    // `arrow_inset` pixels from the right edge.
    ChevronMenu(QWidget* parent, QColor ui::Palette::*arrow_colour, double arrow_inset);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor ui::Palette::*arrow_colour_;
    double arrow_inset_;
};

}  // namespace mrv::ui
