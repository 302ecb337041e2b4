#pragma once
// The dialog that asks where an export goes: the toolkit's own file dialog rather than the
// system's, so that it speaks Russian and wears the window's theme on every desktop, opening in
// the user's documents.

class QFileDialog;
class QWidget;

namespace mrv::app {

// A new dialog over `parent`, not yet shown; the caller owns it.
QFileDialog* new_export_dialog(QWidget* parent);

}  // namespace mrv::app
