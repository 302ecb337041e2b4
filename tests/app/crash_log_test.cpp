#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "app/crash_log.h"

namespace {

using mrv::app::append_crash_log;

const QRegularExpression STAMPED_LINE(
    QStringLiteral(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} (.*)$)"));

QStringList log_lines(const QString& folder) {
    QFile log(folder + "/crash.log");
    if (!log.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(log.readAll()).split('\n');
}

TEST(CrashLogTest, EntriesAreAddedWithTheirTimeAndKept) {
    QTemporaryDir base;
    const QString folder = base.filePath("missing/MiravelPC");

    append_crash_log(folder.toStdString(), "RuntimeError: first\n  at start-up\n");
    append_crash_log(folder.toStdString(), "ошибка: second");

    const QStringList lines = log_lines(folder);
    ASSERT_EQ(lines.size(), 4) << lines.join('\n').toStdString();
    EXPECT_EQ(STAMPED_LINE.match(lines[0]).captured(1), "RuntimeError: first");
    EXPECT_EQ(lines[1], "  at start-up");
    EXPECT_EQ(STAMPED_LINE.match(lines[2]).captured(1), QStringLiteral("ошибка: second"));
    EXPECT_EQ(lines[3], "");
    // The trace may hold the user's data: the log is the user's alone.
    const QFileDevice::Permissions owner_group_other(0x7077);  // leaves out the "user" bits
    EXPECT_EQ(QFile::permissions(folder + "/crash.log") & owner_group_other,
              QFile::ReadOwner | QFile::WriteOwner);
}

TEST(CrashLogTest, UnwritableFolderIsIgnored) {
    QTemporaryDir base;
    QFile blocker(base.filePath("MiravelPC"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
    append_crash_log(blocker.fileName().toStdString(), "lost");
    EXPECT_EQ(blocker.size(), 0);
}

qsizetype line_with(const QStringList& lines, const QString& text, qsizetype from = 0) {
    for (qsizetype i = from; i < lines.size(); ++i) {
        if (lines[i].contains(text)) return i;
    }
    return -1;
}

[[noreturn]] void crash_in_worker(const std::string& folder) {
    mrv::app::log_crashes_to(folder);
    std::thread([] { throw std::runtime_error("worker failed"); }).join();
    std::abort();  // not reached
}

TEST(CrashLogDeathTest, UncaughtExceptionIsLoggedWithTheTraceWhereItWasThrown) {
    // Forked, not run afresh: a fresh run would set up the whole suite's servers in the child.
    GTEST_FLAG_SET(death_test_style, "fast");
    QTemporaryDir base;
    const QString folder = base.filePath("MiravelPC");

    EXPECT_EXIT(crash_in_worker(folder.toStdString()), ::testing::ExitedWithCode(EXIT_FAILURE), "");

    const QStringList lines = log_lines(folder);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(STAMPED_LINE.match(lines[0]).captured(1), "worker failed");
    // Taken before the stack unwound: below the C++ library's terminate machinery lie the frames
    // of this program that threw. Had the stack unwound, only the library's thread start would.
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName() + "(";
    const qsizetype library = line_with(lines, "libstdc++");
    ASSERT_GT(library, 0) << lines.join('\n').toStdString();
    EXPECT_GT(line_with(lines, program, library), library) << lines.join('\n').toStdString();
}

}  // namespace
