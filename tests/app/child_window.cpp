/*
 * Runs helper programs as child processes: a dev site, an X server with a tray, and the window
 * driver. The constructors throw when a child does not come up, and the destructors end it. A test
 * builds an environment from a site address and a unique instance name, hands it to ChildWindow,
 * then exchanges single lines with the driver over its standard streams. For a real tray, the
 * caller must put TrayDesktop's display into that environment itself.
 */
#include "child_window.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QTest>
#include <QThread>

#include <stdexcept>

#include "support/test_server.h"

namespace mrv::app::test {
namespace {

constexpr int START_MS = 15000;

// Returns the next whole line, trimmed, or nothing when time runs out or the process ends. A blank
// line looks the same, so callers treat empty as failure.
QByteArray read_line(QProcess& process, int ms) {
    // One deadline covers all the waits, so output arriving in pieces does not restart the clock:
    // after 4000 of 15000 ms, the next wait gets at most 11000.
    const QDeadlineTimer deadline(ms);
    while (!process.canReadLine()) {
        if (deadline.hasExpired() || !process.waitForReadyRead(int(deadline.remainingTime())))
            return {};
    }
    return process.readLine().trimmed();
}

}  // namespace

DevSiteProcess::DevSiteProcess(const QStringList& args) {
    const auto& nginx = mrv::test::TestServer::instance();
    const QString certs = QString::fromStdString(nginx.certs_dir());
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.setStandardErrorFile(QProcess::nullDevice());
    // Port 0 leaves the choice of a free port to the system, so the address is known only from the
    // line the site prints.
    process_.start(MRV_DEVSITE_PATH, QStringList{"--port", "0", "--cert", certs + "/server.pem",
                                                 "--key", certs + "/server.key", "--quiet"} +
                                         args);
    const QByteArray line = read_line(process_, START_MS);
    const QByteArray prefix = "listening on ";
    if (!line.startsWith(prefix)) throw std::runtime_error("the dev site did not start");
    base_ = line.mid(prefix.size()).toStdString();
}

DevSiteProcess::~DevSiteProcess() {
    process_.terminate();
    process_.waitForFinished(3000);
}

TrayDesktop::TrayDesktop() {
    // The server writes its display number to standard output once it accepts clients.
    xvfb_.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    // The number must be read before trayer starts, since trayer needs the display: "99" becomes
    // ":99".
    const QByteArray number = read_line(xvfb_, START_MS);
    if (number.isEmpty()) throw std::runtime_error("Xvfb did not start");
    display_ = ":" + QString::fromLatin1(number);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display_);
    trayer_.setProcessEnvironment(env);
    trayer_.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "request",
                             "--height", "24", "--transparent", "false"});
    if (!trayer_.waitForStarted(START_MS)) throw std::runtime_error("trayer did not start");
}

TrayDesktop::~TrayDesktop() {
    // trayer is a client of the X server, so it is ended first.
    for (QProcess* p : {&trayer_, &xvfb_}) {
        p->terminate();
        if (!p->waitForFinished(3000)) p->kill();
        p->waitForFinished(3000);
    }
}

int TrayDesktop::docked_icons() const {
    QProcess tree;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display_);
    tree.setProcessEnvironment(env);
    tree.start("xwininfo", {"-root", "-tree"});
    tree.waitForFinished(START_MS);
    // trayer's panel holds one socket window per icon, and each socket the icon's own window,
    // the only ones in the panel with a class name.
    int count = 0;
    // Indentation tells what lies inside the panel, and -1 means outside it. With the panel at
    // indent 5, a line at 11 holding `: ("app" "App")` counts, one with `: ()` does not, and the
    // next line at 5 closes the panel.
    qsizetype panel_indent = -1;
    for (const QString& line : QString::fromUtf8(tree.readAllStandardOutput()).split('\n')) {
        const qsizetype indent = line.size() - line.trimmed().size();
        if (line.contains("(\"panel\" \"trayer\")")) {
            panel_indent = indent;
            continue;
        }
        // Blank lines must be dropped before the indent test: an empty one has indent 0 and would
        // close the panel.
        if (panel_indent < 0 || line.trimmed().isEmpty() || line.contains("child")) continue;
        if (indent <= panel_indent)
            panel_indent = -1;
        else if (line.contains(": (\""))
            ++count;
    }
    return count;
}

ChildWindow::ChildWindow(const QString& program, const QProcessEnvironment& env,
                         const QStringList& args)
    : instance_name_(env.value("MIRAVEL_INSTANCE_NAME")) {
    process_.setProcessEnvironment(env);
    // Only standard output carries answers; the driver's error output goes straight to the test
    // program's own.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(program, args);
    if (!process_.waitForStarted(START_MS)) throw std::runtime_error("the window did not start");
}

ChildWindow::~ChildWindow() {
    if (running()) {
        process_.kill();
        process_.waitForFinished(3000);
    }
    // A process that ended without closing its server leaves the name behind.
    if (!instance_name_.isEmpty()) QLocalServer::removeServer(instance_name_);
}

// Answers are matched to commands by order alone, so `command` must be a single line that yields
// exactly one line back.
std::string ChildWindow::send(const std::string& command) {
    if (!running()) return "error not running";
    process_.write(QByteArray::fromStdString(command + "\n"));
    const QByteArray answer = read_line(process_, 30000);
    return answer.isEmpty() ? "error no answer" : answer.toStdString();
}

ChildWindow::State ChildWindow::state() {
    State state;
    // "key=value key=value ...": the driver writes spaces inside values as underscores.
    const QString line = QString::fromStdString(send("state"));
    for (const QString& pair : line.split(' ', Qt::SkipEmptyParts)) {
        const auto eq = pair.indexOf('=');
        // Splits at the first '=', so "title=a=b" gives "a=b" for "title". Words without a key are
        // dropped, which turns "error no answer" into an empty map.
        if (eq > 0) state[pair.left(eq).toStdString()] = pair.mid(eq + 1).toStdString();
    }
    return state;
}

// `done` may be handed an empty map, so it must cope with missing keys. The deadline is checked
// between polls and does not cut short a send in progress.
bool ChildWindow::wait_state(const std::function<bool(const State&)>& done, int ms) {
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (!running()) return false;
        if (done(state())) return true;
        QThread::msleep(50);
    }
    return false;
}

int ChildWindow::exit_status(int ms) {
    // waitForFinished also returns false for a process that has already ended, hence the second
    // check before giving up.
    if (!process_.waitForFinished(ms) && running()) return -1;
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

QString unique_instance_name() {
    static int n = 0;
    // The process id separates test programs running side by side, the counter the names within
    // one: process 4321 starts with "mrv-window-test-4321-1".
    return QStringLiteral("mrv-window-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(++n);
}

QProcessEnvironment child_environment(const QString& data_dir, const std::string& site,
                                      const QString& instance_name) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LOCALAPPDATA", data_dir);
    env.insert("MIRAVEL_SITE_URL", QString::fromStdString(site));
    env.insert("MIRAVEL_INSTANCE_NAME", instance_name);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // An address with no socket behind it makes session bus connections fail, whereas an unset
    // variable could let a D-Bus library look for a bus by itself.
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    env.remove("DISPLAY");
    return env;
}

}  // namespace mrv::app::test
