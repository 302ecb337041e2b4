#pragma once
// What the window asks of the desktop around it: the file an export goes to, a yes-or-no
// question, a page of the site opened in the browser. The program's own ask the user and the
// system; tests answer in their place.

#include <QString>

#include <functional>
#include <string>

class QWidget;

namespace mrv::app {

struct Desktop {
    // The file an export goes to, chosen over `parent`; empty when the user cancels.
    std::function<QString(QWidget* parent)> choose_export_file;
    // Whether the user agrees to `question`, asked over `parent`.
    std::function<bool(QWidget* parent, const QString& question)> confirm;
    // Opens `url` in the default browser.
    std::function<void(const std::string& url)> browse;

    // The file dialog, the message box and the system's browser.
    static Desktop standard();
};

}  // namespace mrv::app
