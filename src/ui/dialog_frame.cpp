/*
 * Prepares and opens dialogs in steps: dress_dialog fixes the size, fit_height replaces the fixed
 * height with one that follows the content, and present_dialog centres the dialog by the size it
 * has at that point, then shows it. The width must be set before fit_height, which measures the
 * content at the current width.
 */
#include "ui/dialog_frame.h"

#include <QDialog>
#include <QEvent>
#include <QLayout>
#include <QPointer>
#include <QTimer>

#include "ui/focus_ring.h"
#include "ui/shell_theme.h"
#include "ui/style.h"
#include "ui/window_helpers.h"

namespace mrv::ui {
namespace {

constexpr int FOCUS_DELAY_MS = 150;

class HeightFit : public QObject {
public:
    explicit HeightFit(QDialog* dialog) : QObject(dialog) {
        dialog->installEventFilter(this);
        apply(dialog);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt sends LayoutRequest when the content's layout needs redoing. The event is passed on,
        // so the dialog still handles it itself.
        if (event->type() == QEvent::LayoutRequest) apply(static_cast<QDialog*>(watched));
        return false;
    }

private:
    static void apply(QDialog* dialog) {
        QLayout* layout = dialog->layout();
        if (layout == nullptr) return;
        // Brings a pending layout up to date, so the measurement below does not use old sizes.
        layout->activate();
        const int height = layout->hasHeightForWidth()
                               ? layout->totalHeightForWidth(dialog->width())
                               : layout->totalSizeHint().height();
        // Skipping an equal height lets the cycle of resize and layout come to rest.
        if (height > 0 && height != dialog->height()) dialog->setFixedHeight(height);
    }
};

}  // namespace

void dress_dialog(QDialog* dialog, const QString& title, const QString& object_name, QSize size,
                  bool delete_on_close) {
    dialog->setWindowTitle(title);
    dialog->setObjectName(object_name);
    set_themed_sheet(dialog, frame_qss(object_name, "@bg", 0));
    if (delete_on_close) dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFixedSize(size);
}

void fit_height(QDialog* dialog) {
    // The dialog is the filter's parent and deletes it.
    new HeightFit(dialog);
}

void present_dialog(QDialog* dialog, QWidget* window, QWidget* first) {
    mrv::ui::center_on_parent(dialog, window, dialog->width(), dialog->height());
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    // With the dialog as context, the call is dropped if the dialog is destroyed first. The
    // QPointer turns null if only `first` is gone, and the first tab stop is used instead.
    QTimer::singleShot(FOCUS_DELAY_MS, dialog, [dialog, first = QPointer<QWidget>(first)] {
        dialog->activateWindow();
        QWidget* target = first ? first.data() : first_tab_stop(dialog);
        // Unless the user has already moved on inside the dialog.
        QWidget* focused = dialog->focusWidget();
        if (target && (!focused || focused == target))
            FocusRing::hand_focus(target);
        else if (!target)
            dialog->setFocus();
    });
}

}  // namespace mrv::ui
