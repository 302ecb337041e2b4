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

// Centred over `window`, holding the program's input, shown; a moment later, once the window
// manager has mapped it, `first` (by default the dialog's first tab stop) takes the keyboard focus.
void present_dialog(QDialog* dialog, QWidget* window, QWidget* first = nullptr);

}  // namespace mrv::ui
