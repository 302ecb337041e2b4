#pragma once
// A short notification at the main window's lower right corner, gone after four seconds.

#include <QString>
#include <QWidget>

#include "ui/toast_kind.h"

namespace mrv::ui {

class Toast : public QWidget {
    Q_OBJECT

public:
    static constexpr int WIDTH = 320;
    static constexpr int LIFETIME_MS = 4000;

    // Shows itself over `window`: a success green, an error red, a notice cyan.
    Toast(QWidget* window, const QString& title, const QString& message, ToastKind kind);

    const QString& title() const { return title_; }
    const QString& message() const { return message_; }

private:
    QString title_, message_;
};

}  // namespace mrv::ui
