// mrv_icongen <output.ico>: writes the application icon at the sizes Windows asks for.
#include <QGuiApplication>

#include <cstdio>
#include <exception>
#include <vector>

#include "ico_writer.h"
#include "ui/icons.h"
#include "util/paths.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mrv_icongen <output.ico>\n");
        return 2;
    }
    // Drawing needs no display; build machines have none.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    std::vector<QImage> images;
    for (const int size : {16, 32, 48, 256}) images.push_back(mrv::ui::draw_app_icon(size));
    try {
        icongen::write_ico(mrv::utf8_path(argv[1]), images);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mrv_icongen: %s\n", e.what());
        return 1;
    }
    return 0;
}
