// mrv_window_soak_bench: the real window (offscreen) running many tests one after another as a
// user would — press start, wait for the result, close it — every third one stopped at a random
// moment, and the process's descriptors, threads and resident memory at the start, the middle and
// the end. The site's address comes from MIRAVEL_SITE_URL and the data folder from LOCALAPPDATA.

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <string>

#include "app/controllers/test_controller.h"
#include "app/dialogs/result_dialog.h"
#include "app/main_window.h"
#include "app/pages/test_page.h"
#include "process_figures.h"

namespace {

bool wait_for(const std::function<bool()>& done, int ms) {
    return QTest::qWaitFor(done, ms);
}

int fail(const std::string& why) {
    std::cerr << "window soak: " << why << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 50;
    if (runs < 2) return fail("usage: mrv_window_soak_bench [runs >= 2]");

    const std::filesystem::path settings =
        std::filesystem::path(std::getenv("LOCALAPPDATA")) / "MiravelPC" / "config.json";
    std::filesystem::create_directories(settings.parent_path());
    std::ofstream(settings) << R"({"test_seconds": 4, "threads": 8})";

    mrv::app::MainWindow window(mrv::app::AppServices::standard());
    auto& tests = *window.findChild<mrv::app::TestController*>();
    auto& start = *window.findChild<mrv::app::TestPage*>()->findChild<QPushButton*>("start");
    const auto result_dialog = [&] { return window.findChild<mrv::app::ResultDialog*>(); };
    if (!wait_for([&] { return !tests.servers().empty(); }, 20000))
        return fail("the catalogue did not arrive");
    std::mt19937 random(2026);
    std::uniform_int_distribution<int> stop_after_ms(10, 8000);

    mrv::bench::report_process("start", 0);
    for (int run = 1; run <= runs; ++run) {
        QTest::mouseClick(&start, Qt::LeftButton);
        if (!tests.running()) return fail("run " + std::to_string(run) + " did not start");
        if (run % 3 == 0) {
            QTest::qWait(stop_after_ms(random));
            if (tests.running()) tests.stop();
        }
        if (!wait_for([&] { return !tests.running(); }, 60000))
            return fail("run " + std::to_string(run) + " did not end");
        if (run % 3 != 0) {
            if (!wait_for([&] { return result_dialog() != nullptr; }, 10000))
                return fail("run " + std::to_string(run) + " showed no result");
            result_dialog()->close();
        }
        QTest::qWait(300);  // closed dialogs are deleted by the event loop
        if (run == runs / 2) mrv::bench::report_process("middle", run);
    }
    mrv::bench::report_process("end", runs);
}
