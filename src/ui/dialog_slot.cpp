/*
 * Brings a window back in front, leaving the minimised state first.
 */
#include "ui/dialog_slot.h"

namespace mrv::ui {

void raise_window(QWidget* window) {
    if (window->isMinimized()) window->showNormal();
    window->raise();
    window->activateWindow();
}

}  // namespace mrv::ui
