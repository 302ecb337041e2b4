#pragma once
// One dialog of a kind at a time, held in a typed QPointer that empties itself when the dialog
// goes: opening again raises the dialog still there, or puts a new one in its place.

#include <QPointer>
#include <QWidget>

namespace mrv::ui {

// Restores, raises and activates a window the user may have minimised or buried.
void raise_window(QWidget* window);

// The dialog `slot` holds, raised, when it still exists; else a new one from `make`.
template <class Dialog, class Make>
Dialog* raise_or_open(QPointer<Dialog>& slot, Make&& make) {
    if (slot) {
        raise_window(slot);
        return slot;
    }
    slot = make();
    return slot;
}

// A new dialog from `make` in place of the one `slot` holds, which goes.
template <class Dialog, class Make>
Dialog* reopen(QPointer<Dialog>& slot, Make&& make) {
    if (slot) {
        slot->hide();
        slot->deleteLater();
    }
    slot = make();
    return slot;
}

}  // namespace mrv::ui
