#pragma once
// An option menu whose arrow is a drawn chevron: a style sheet can place an arrow only from an
// image file, and a styled combo box has none of its own.

#include <QComboBox>
#include <QString>

namespace mrv::app {

class ChevronMenu : public QComboBox {
public:
    // The chevron in `arrow_colour`, centred `arrow_inset` pixels from the right edge.
    ChevronMenu(QWidget* parent, const QString& arrow_colour, double arrow_inset);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString arrow_colour_;
    double arrow_inset_;
};

}  // namespace mrv::app
