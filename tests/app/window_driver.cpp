// The real window in a process of its own, driven by a test as a user would drive it: one command
// a line on standard input, one answer a line on standard output. It starts like the program
// (single instance, clean-up after an update, the start-up options of the command line), so it
// also stands in for a released program that an update installs and starts again.
//
// Everything the window shows of itself that a test may wait for (its toasts, the start) is also
// appended to the file named by MRV_DRIVER_LOG: a driver started by an update has no stdout.
//
// Commands: state | wait_servers | close | minimize | start_test | check_silent |
// click <object name> | tray <menu item> | activate

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "app/controllers/test_controller.h"
#include "app/controllers/update_controller.h"
#include "app/main_window.h"
#include "app/single_instance.h"
#include "app/tray_controller.h"
#include "ui/toast.h"
#include "update/update_manager.h"

namespace {

using mrv::app::MainWindow;
using mrv::app::TestController;
using mrv::app::TrayController;
using mrv::app::UpdateController;

void note(const std::string& line) {
    if (const char* path = std::getenv("MRV_DRIVER_LOG"))
        std::ofstream(path, std::ios::app) << line << "\n";
}

void reply(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// What the tray facility shows: the icon's balloon is a window of its own.
QString balloon_text() {
    QString text;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || std::string(w->metaObject()->className()) != "QBalloonTip") continue;
        for (QLabel* label : w->findChildren<QLabel*>())
            if (!label->text().isEmpty()) text += label->text() + "|";
    }
    return text;
}

// A value of the state line: spaces would split it, so they become underscores.
std::string token(const QString& text) {
    return QString(text).replace(' ', '_').toStdString();
}

std::string state(MainWindow& w) {
    int icons = 0;
    std::string tooltip;
    for (QSystemTrayIcon* icon : w.findChildren<QSystemTrayIcon*>()) {
        if (!icon->isVisible()) continue;
        ++icons;
        tooltip = token(icon->toolTip());
    }
    return "visible=" + std::to_string(w.isVisible()) +
           " minimized=" + std::to_string(w.isMinimized()) + " icons=" + std::to_string(icons) +
           " tray=" + std::to_string(QSystemTrayIcon::isSystemTrayAvailable()) +
           " testing=" + std::to_string(w.findChild<TestController*>()->running()) +
           " tooltip=" + tooltip + " banner=" +
           (w.findChild<QWidget*>("banner_area")->isVisibleTo(&w)
                ? token(w.findChild<QLabel*>("banner_text")->text())
                : "") +
           " balloon=" + token(balloon_text());
}

QAbstractButton* button_named(const QString& name) {
    for (QWidget* top : QApplication::topLevelWidgets())
        for (QAbstractButton* b : top->findChildren<QAbstractButton*>(name))
            if (b->isVisible()) return b;
    return nullptr;
}

std::string run(MainWindow& w, const std::string& line) {
    const auto space = line.find(' ');
    const std::string command = line.substr(0, space);
    const QString argument =
        space == std::string::npos ? QString() : QString::fromStdString(line.substr(space + 1));
    if (command == "state") return state(w);
    if (command == "wait_servers")
        return QTest::qWaitFor([&] { return !w.findChild<TestController*>()->servers().empty(); },
                               20000)
                   ? "ok"
                   : "error timeout";
    if (command == "close")
        w.close();
    else if (command == "minimize")
        w.showMinimized();
    else if (command == "start_test")
        w.findChild<TestController*>()->start();
    else if (command == "check_silent")
        w.findChild<UpdateController*>()->check(false);
    else if (command == "click") {
        QAbstractButton* b = button_named(argument);
        if (!b) return "error no button " + argument.toStdString();
        b->click();
    } else if (command == "tray" || command == "activate") {
        QSystemTrayIcon* icon = w.findChild<TrayController*>()->icon();
        if (!icon) return "error no tray icon";
        if (command == "activate") {
            emit icon->activated(QSystemTrayIcon::Trigger);
            return "ok";
        }
        for (QAction* action : icon->contextMenu()->actions())
            if (action->text() == argument) {
                action->trigger();
                return "ok";
            }
        return "error no item " + argument.toStdString();
    } else {
        return "error unknown command";
    }
    return "ok";
}

void report_new_toasts(MainWindow& w) {
    for (mrv::ui::Toast* t : w.findChildren<mrv::ui::Toast*>()) {
        if (t->property("reported").toBool()) continue;
        t->setProperty("reported", true);
        note("toast " + t->title().toStdString() + " | " + t->message().toStdString());
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const auto options = mrv::app::StartOptions::from_arguments(QApplication::arguments());
    note("started " + std::to_string(QCoreApplication::applicationPid()) + " " +
         QApplication::arguments().mid(1).join(' ').toStdString());

    mrv::app::SingleInstance instance;
    if (instance.acquire(options.updated) != mrv::app::SingleInstance::Outcome::primary) return 3;
    mrv::cleanup_old_executable();
    MainWindow window(mrv::app::AppServices::standard(), options);
    QObject::connect(&instance, &mrv::app::SingleInstance::activate_requested, &window,
                     &MainWindow::bring_to_front);

    QTimer toasts;
    QObject::connect(&toasts, &QTimer::timeout, [&] { report_new_toasts(window); });
    toasts.start(50);

    // Commands are read from standard input as they arrive, on the window's thread.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);  // the test has closed its end
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            reply(run(window, line));
        }
    });
    return QApplication::exec();
}
