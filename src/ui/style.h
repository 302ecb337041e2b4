#pragma once
// Style sheets of the shell's widgets. Colours are palette tokens (`@surface`); the helpers that
// apply a sheet keep it following the theme (see shell_theme.h).

#include <QString>

#include <optional>

class QLabel;
class QWidget;

namespace mrv::ui {

// A push button: background, hover background, text colour, corner radius, optional border.
// Disabled, every button looks alike: a quiet background and muted text.
struct ButtonLook {
    QString bg = "transparent";
    QString hover;
    QString fg;
    int radius = 10;
    std::optional<QString> border;  // one pixel in this colour
    Qt::Alignment align = Qt::AlignCenter;
    QString selector = "QPushButton";
};
QString button_qss(const ButtonLook& look);

// A rounded frame with a background and an optional one-pixel border. The selector is the
// widget's object name so that children keep their own look.
QString frame_qss(const QString& object_name, const QString& bg, int radius,
                  const std::optional<QString>& border = std::nullopt);

// A label's text colour (a token) on a transparent background.
void set_label_colour(QLabel* label, const QString& colour);

// A frame with the given object name, background, radius and border.
QWidget* make_frame(QWidget* parent, const QString& object_name, const QString& bg, int radius,
                    const std::optional<QString>& border = std::nullopt);

// Masks `child` to the inside of its parent frame's one-pixel border with corner radius `radius`,
// so that a child reaching the border leaves the frame's corners round. It follows the child's
// moves and resizes.
void keep_within_corners(QWidget* child, int radius);

}  // namespace mrv::ui
