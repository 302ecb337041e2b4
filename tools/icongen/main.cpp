// mrv_icongen <output.ico>: writes the application icon at the sizes Windows asks for.
// mrv_icongen --hicolor <dir>: writes it as <dir>/<size>x<size>/apps/miravel.png at the sizes
// Linux desktops look for.
#include <QDir>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include "ico_writer.h"
#include "ui/icons.h"
#include "util/paths.h"

namespace {

constexpr int WINDOWS_SIZES[] = {16, 32, 48, 256};
constexpr int HICOLOR_SIZES[] = {16, 24, 32, 48, 64, 128, 256, 512};

int write_hicolor(const QString& root) {
    for (const int size : HICOLOR_SIZES) {
        const QString dir = QString("%1/%2x%2/apps").arg(root).arg(size);
        if (!QDir().mkpath(dir) || !mrv::ui::draw_app_icon(size).save(dir + "/miravel.png")) {
            std::fprintf(stderr, "mrv_icongen: cannot write %s\n", qPrintable(dir));
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool hicolor = argc == 3 && std::strcmp(argv[1], "--hicolor") == 0;
    if (argc != 2 && !hicolor) {
        std::fprintf(stderr, "usage: mrv_icongen <output.ico> | --hicolor <dir>\n");
        return 2;
    }
    // Drawing needs no display; build machines have none.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (hicolor) return write_hicolor(QString::fromLocal8Bit(argv[2]));

    std::vector<QImage> images;
    for (const int size : WINDOWS_SIZES) images.push_back(mrv::ui::draw_app_icon(size));
    try {
        icongen::write_ico(mrv::utf8_path(argv[1]), images);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mrv_icongen: %s\n", e.what());
        return 1;
    }
    return 0;
}
