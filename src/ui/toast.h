#pragma once
// A short notification at the lower right corner of the window the user is looking at, gone after
// four seconds: over the dialog that holds the program's input when one is open, else over the
// window it was raised for, inside the part of it marked as the toasts' area.

#include <QString>
#include <QWidget>

#include "ui/toast_kind.h"

namespace mrv::ui {

class Toast : public QWidget {
    Q_OBJECT

public:
    static constexpr int WIDTH = 320;
    static constexpr int LIFETIME_MS = 4000;
    static constexpr int RADIUS = 12;

    // Shows itself over `window` or the dialog open over it: a success green, an error red, a
    // notice cyan.
    Toast(QWidget* window, const QString& title, const QString& message, ToastKind kind);

    const QString& title() const { return title_; }
    const QString& message() const { return message_; }

    // Keeps the toasts of `area`'s window inside `area`, so that they leave the rest of the
    // window (its navigation) uncovered.
    static void mark_area(QWidget* area);

private:
    QString title_, message_;
};

}  // namespace mrv::ui
