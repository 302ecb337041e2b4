#pragma once
// What every dialog of the window shares: its frame before it is filled, and how it opens.

#include <QSize>
#include <QString>

class QDialog;
class QWidget;

namespace mrv::ui {

// Title, background and fixed size; by default closing the dialog destroys it.
void dress_dialog(QDialog* dialog, const QString& title, const QString& object_name, QSize size,
                  bool delete_on_close = true);

// Keeps `dialog` (of a fixed width) exactly as tall as its content at that width, however the
// content changes later, so that it never ends in a stretch of empty space.
void fit_height(QDialog* dialog);

// Centred over `window`, holding the program's input, shown; with `take_focus` the dialog takes
// the keyboard focus a moment later, once the window manager has mapped it.
void present_dialog(QDialog* dialog, QWidget* window, bool take_focus);

}  // namespace mrv::ui
