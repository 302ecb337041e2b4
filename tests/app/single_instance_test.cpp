// The single-instance guard between real processes: the real program on one side, and on the other
// either the real program again or this process, whose event loop answers while the test waits.
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/single_instance.h"

namespace {

using mrv::app::SingleInstance;
using Outcome = SingleInstance::Outcome;

constexpr int PROCESS_DEADLINE_MS = 30000;

bool listening(const QString& name) {
    QLocalSocket socket;
    socket.connectToServer(name);
    return socket.waitForConnected(100);
}

// Waits until an instance listens under `name` and takes a launch over, as a user's next launch
// would see it. Never listens itself: that would make this process the instance.
bool instance_answers(const QString& name) {
    const QDeadlineTimer deadline(PROCESS_DEADLINE_MS);
    while (!deadline.hasExpired()) {
        if (listening(name) && SingleInstance(name).acquire() == Outcome::handed_over) return true;
        QTest::qWait(50);
    }
    return false;
}

class SingleInstanceTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (const auto& process : processes_) {
            process->kill();
            process->waitForFinished();
        }
        QLocalServer::removeServer(name_);
    }

    // The real program, reaching no site, with its own data folder and instance name.
    QProcess& launch(const QStringList& args = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LOCALAPPDATA", data_.path());
        env.insert("MIRAVEL_SITE_URL", "https://127.0.0.1:9");
        env.insert("MIRAVEL_INSTANCE_NAME", name_);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");  // no keyring
        auto& process = *processes_.emplace_back(std::make_unique<QProcess>());
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(MRV_MIRAVEL_PATH, args);
        EXPECT_TRUE(process.waitForStarted());
        return process;
    }

    // Runs this process's event loop meanwhile, so that an instance here can answer.
    static bool exits_quietly(QProcess& process) {
        const bool ended = QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; },
                                           PROCESS_DEADLINE_MS);
        return ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    const QString name_ = QStringLiteral("mrv-test-%1-%2")
                              .arg(QCoreApplication::applicationPid())
                              .arg(reinterpret_cast<quintptr>(this), 0, 16);
    QTemporaryDir data_;
    std::vector<std::unique_ptr<QProcess>> processes_;
};

TEST_F(SingleInstanceTest, LaunchWhileThisProcessRunsHandsOverAndActivatesIt) {
    SingleInstance running(name_);
    ASSERT_EQ(running.acquire(), Outcome::primary);
    QSignalSpy activated(&running, &SingleInstance::activate_requested);

    // Exit status 0 within the deadline: a message box would have kept it open.
    EXPECT_TRUE(exits_quietly(launch()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return activated.count() == 1; }, PROCESS_DEADLINE_MS));
}

TEST_F(SingleInstanceTest, SecondProgramLeavesTheFirstRunning) {
    QProcess& first = launch();
    ASSERT_TRUE(instance_answers(name_));

    EXPECT_TRUE(exits_quietly(launch()));
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(SingleInstanceTest, NameLeftByAKilledInstanceIsTakenOver) {
    QProcess& first = launch();
    ASSERT_TRUE(instance_answers(name_));
    first.kill();
    ASSERT_TRUE(first.waitForFinished());
    QLocalSocket stale;
    stale.connectToServer(name_);
    ASSERT_FALSE(stale.waitForConnected(100));
    ASSERT_EQ(stale.error(), QLocalSocket::ConnectionRefusedError) << "no socket file was left";

    SingleInstance next(name_);
    EXPECT_EQ(next.acquire(), Outcome::primary);
    EXPECT_TRUE(listening(name_));
}

TEST_F(SingleInstanceTest, UpdatedLaunchWaitsForThePreviousInstanceToEnd) {
    // The previous release, ending: it goes away once the new one has come and found it.
    QLocalServer previous;
    ASSERT_TRUE(previous.listen(name_));
    QObject::connect(&previous, &QLocalServer::newConnection, &previous, &QLocalServer::close);

    QProcess& updated = launch({"--updated"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !previous.isListening(); }, PROCESS_DEADLINE_MS));

    // Had it not waited, it would have found the previous one silent and shown the message box.
    EXPECT_TRUE(instance_answers(name_));
    EXPECT_EQ(updated.state(), QProcess::Running);
}

// With no home folder to keep its files in, the program says why before anything else and creates
// nothing in the folder it was started from; it starts no instance either.
TEST_F(SingleInstanceTest, NoHomeFolderIsSaidWithNothingCreatedHere) {
    const QTemporaryDir here;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "LOCALAPPDATA", "XDG_CONFIG_HOME", "USERPROFILE"})
        env.remove(name);
    env.insert("MIRAVEL_SITE_URL", "https://127.0.0.1:9");
    env.insert("MIRAVEL_INSTANCE_NAME", name_);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    auto& process = *processes_.emplace_back(std::make_unique<QProcess>());
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(here.path());
    process.start(MRV_MIRAVEL_PATH, {});
    ASSERT_TRUE(process.waitForStarted());

    QByteArray said;
    // It waits for the user to close the note, or ends at once without a screen.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            said += process.readAllStandardError();
            return said.contains("переменная окружения HOME не задана") ||
                   process.state() == QProcess::NotRunning;
        },
        PROCESS_DEADLINE_MS));
    said += process.readAllStandardError();
    EXPECT_TRUE(said.contains("miravel: переменная окружения HOME не задана"))
        << said.toStdString();
    if (process.state() == QProcess::NotRunning) {
        EXPECT_NE(process.exitCode(), 0);
    }
    EXPECT_TRUE(QDir(here.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_FALSE(listening(name_));
}

// Here the running instance is busy (its event loop is not running), as while it starts up.
TEST_F(SingleInstanceTest, SilentInstanceIsLeftToTheCaller) {
    SingleInstance running(name_);
    ASSERT_EQ(running.acquire(), Outcome::primary);
    for (const bool wait_for_previous : {false, true}) {
        SCOPED_TRACE(wait_for_previous ? "after waiting for it to end" : "at once");
        EXPECT_EQ(SingleInstance(name_).acquire(wait_for_previous), Outcome::nobody_answered);
    }
    // Once its event loop runs again it still holds the name.
    EXPECT_TRUE(QTest::qWaitFor([&] { return listening(name_); }, PROCESS_DEADLINE_MS));
}

}  // namespace
