// Time of a live theme switch in the real window: the settings are stored and every widget of the
// window is restyled in the new colours. Measured alone and up to the first full paint of the
// restyled window, alternating dark and light.
//
//   mrv_theme_bench [--rounds N]

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "app/main_window.h"

namespace {

double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

void print(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-44s median %6.2f ms  p95 %6.2f ms  max %6.2f ms\n", what, ms[ms.size() / 2],
                ms[ms.size() * 95 / 100], ms.back());
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // A data folder of its own and a site that answers nothing: only the window is measured.
    QTemporaryDir data;
    qputenv("LOCALAPPDATA", data.path().toUtf8());
    qputenv("MIRAVEL_SITE_URL", "https://127.0.0.1:9");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf("--rounds");
    const int rounds = at > 0 && at + 1 < args.size() ? args[at + 1].toInt() : 40;

    mrv::app::MainWindow window(mrv::app::AppServices::standard());
    QApplication::processEvents();
    const std::pair<mrv::app::Page, const char*> pages[] = {
        {mrv::app::Page::Test, "test"}, {mrv::app::Page::Providers, "providers"}};
    for (const auto& [page, name] : pages) {
        window.show_page(page);
        std::vector<double> call, painted;
        for (int i = 0; i < rounds; ++i) {
            const auto start = std::chrono::steady_clock::now();
            window.change_theme(i % 2 ? mrv::Theme::Dark : mrv::Theme::Light);
            call.push_back(ms_since(start));
            // Repaints wait for the event loop; grab() paints the whole window.
            QApplication::processEvents();
            (void)window.grab();
            painted.push_back(ms_since(start));
        }
        std::printf("page %s, %d switches\n", name, rounds);
        print("  change_theme", call);
        print("  change_theme to the first full paint", painted);
    }
    return 0;
}
