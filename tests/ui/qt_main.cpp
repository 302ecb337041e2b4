// GoogleTest with a QApplication alive for the whole run, as widgets need one.
#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Offscreen, the window stands on one screen of MRV_TEST_SCREEN ("1366x768"), or of 1920 x 1080,
// as on the desktops it is made for: the platform's own 800 x 600 would be smaller than the window.
// The file is named by a path relative to the working folder: the platform's options are split
// at colons, so a drive letter ("C:/…") would cut the path short.
QByteArray offscreen_platform(const QTemporaryDir& dir) {
    const QByteArray asked = qgetenv("MRV_TEST_SCREEN");
    const QList<QByteArray> size = (asked.isEmpty() ? QByteArray("1920x1080") : asked).split('x');
    const QString path = dir.filePath("screens.json");
    QFile file(path);
    if (size.size() != 2 || !dir.isValid() || !file.open(QIODevice::WriteOnly)) return "offscreen";
    file.write(R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": )" + size[0] +
               R"(, "height": )" + size[1] + "}]}");
    return "offscreen:configfile=" + QFile::encodeName(QDir::current().relativeFilePath(path));
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    const QTemporaryDir dir(QDir::current().filePath("qt-screens-XXXXXX"));
    QByteArray platform;
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        platform = offscreen_platform(dir);
        args.insert(args.begin() + 1, {const_cast<char*>("-platform"), platform.data()});
    }
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    QApplication app(count, args.data());
    ::testing::InitGoogleTest(&count, args.data());
    return RUN_ALL_TESTS();
}
