#pragma once
// A short notification at the main window's lower right corner, gone after four seconds.

#include <QString>
#include <QWidget>

#include <string>

namespace mrv::ui {

class Toast : public QWidget {
    Q_OBJECT

public:
    static constexpr int WIDTH = 320;
    static constexpr int LIFETIME_MS = 4000;

    // Shows itself over `window`; `kind` "success" is green, "error" red, anything else cyan.
    Toast(QWidget* window, const QString& title, const QString& message, const std::string& kind);

    const QString& title() const { return title_; }
    const QString& message() const { return message_; }

private:
    QString title_, message_;
};

}  // namespace mrv::ui
