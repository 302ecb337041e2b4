#pragma once
// The window in processes of its own, for what a test cannot watch from inside: exit statuses,
// the tray of a real X server, an update that replaces the program and starts it again.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace mrv::app::test {

// A dev site of its own, started with `args` beside the test CA's certificate.
class DevSiteProcess {
public:
    explicit DevSiteProcess(const QStringList& args);
    ~DevSiteProcess();
    const std::string& base() const { return base_; }

private:
    QProcess process_;
    std::string base_;
};

// An X server with a tray host (trayer) docked at its top edge.
class TrayDesktop {
public:
    TrayDesktop();
    ~TrayDesktop();
    const QString& display() const { return display_; }
    // The windows docked in the tray: trayer's own children in the X window tree.
    int docked_icons() const;

private:
    QProcess xvfb_, trayer_;
    QString display_;
};

// The window driver (tests/app/window_driver.cpp): one command, one answer.
class ChildWindow {
public:
    using State = std::map<std::string, std::string>;

    // `env` is complete: the caller decides the data folder, site, instance name and display.
    ChildWindow(const QString& program, const QProcessEnvironment& env,
                const QStringList& args = {});
    // Ends the process if it still runs, and clears away its single-instance name.
    ~ChildWindow();

    // The answer line; "error ..." when the command failed or the driver went away.
    std::string send(const std::string& command);
    State state();
    // Polls the state until `done` holds; false after `ms`.
    bool wait_state(const std::function<bool(const State&)>& done, int ms = 15000);
    // Waits for the process to end; its exit status, or -1 when it did not end normally.
    int exit_status(int ms = 15000);
    bool running() const { return process_.state() != QProcess::NotRunning; }

private:
    QProcess process_;
    QString instance_name_;
};

// A single-instance name no other window on this machine uses, also not one of a test run beside
// this one.
QString unique_instance_name();

// The environment for a child window: this process's, with its own data folder, site and
// single-instance name, and no keyring.
QProcessEnvironment child_environment(const QString& data_dir, const std::string& site,
                                      const QString& instance_name);

}  // namespace mrv::app::test
