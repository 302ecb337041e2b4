// mrv_window_cost_bench: the real window on the X display running tests as a user would (press
// the start button, wait for the result window, close it), and what that costs the UI thread:
// its CPU time and its wakeups (voluntary context switches) a second while each test runs, the
// gauge's repaint intervals, and the process's resident memory, threads and descriptors at rest
// after the first and the last test. Prints one JSON line a test, then one for the end.
//
// The site's address comes from MIRAVEL_SITE_URL and the data folder from LOCALAPPDATA (see
// bench/window_cost.sh). Usage: mrv_window_cost_bench [tests=5] [phase seconds=10]

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "platform/heap_policy.h"
#include "process_figures.h"
#include "ui/gauge.h"

namespace {

// Runs the event loop until `done` holds, looking every quarter of a second (the bench's own four
// wakeups a second), or until `ms` have passed.
bool wait_for(const std::function<bool()>& done, int ms) {
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (done()) loop.quit();
    });
    look.start(250);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    if (!done()) loop.exec();
    return done();
}

void settle(int ms) {
    wait_for([] { return false; }, ms);
    // A dialog this program closed from outside any event loop is only marked for deletion; the
    // window's own loop would have deleted it by now, as it does a dialog the user closes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QAbstractButton* button_with_text(const QWidget& root, const QString& text) {
    for (QAbstractButton* b : root.findChildren<QAbstractButton*>())
        if (b->text().compare(text, Qt::CaseInsensitive) == 0 && b->isVisible()) return b;
    return nullptr;
}

QDialog* shown_dialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible()) return dialog;
    return nullptr;
}

// What the calling thread has used so far.
struct ThreadUse {
    double cpu_ms = 0;
    long wakeups = 0;    // voluntary context switches: it slept and something woke it
    long preempted = 0;  // involuntary ones
};

ThreadUse thread_use() {
    rusage use{};
    getrusage(RUSAGE_THREAD, &use);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return {ms(use.ru_utime) + ms(use.ru_stime), use.ru_nvcsw, use.ru_nivcsw};
}

// The moments the gauge was painted.
class PaintClock : public QObject {
public:
    explicit PaintClock(QWidget* gauge) { gauge->installEventFilter(this); }
    void restart() {
        clock_.start();
        moments_.clear();
    }
    std::vector<double> intervals() const {
        std::vector<double> gaps;
        for (std::size_t i = 1; i < moments_.size(); ++i)
            gaps.push_back(moments_[i] - moments_[i - 1]);
        std::sort(gaps.begin(), gaps.end());
        return gaps;
    }
    std::size_t paints() const { return moments_.size(); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && clock_.isValid())
            moments_.push_back(static_cast<double>(clock_.nsecsElapsed()) / 1e6);
        return false;
    }

private:
    QElapsedTimer clock_;
    std::vector<double> moments_;
};

double quantile(const std::vector<double>& sorted, double q) {
    if (sorted.empty()) return 0;
    return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(q * sorted.size()))];
}

int fail(const std::string& why) {
    std::cerr << "window cost: " << why << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    mrv::return_large_blocks_on_free();  // as the program's main does
    QApplication qt(argc, argv);
    const int tests = argc > 1 ? std::atoi(argv[1]) : 5;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 10;
    if (tests < 1 || seconds < 4) return fail("usage: mrv_window_cost_bench [tests] [seconds>=4]");

    const std::filesystem::path settings =
        std::filesystem::path(std::getenv("LOCALAPPDATA")) / "MiravelPC" / "config.json";
    std::filesystem::create_directories(settings.parent_path());
    std::ofstream(settings) << R"({"test_seconds": )" << seconds << "}";

    mrv::app::MainWindow window(mrv::app::AppServices::standard());
    window.show();
    auto* gauge = window.findChild<mrv::ui::Gauge*>();
    if (!gauge) return fail("no gauge in the window");
    PaintClock paints(gauge);
    settle(3000);  // the start-up calls

    for (int test = 1; test <= tests; ++test) {
        QAbstractButton* start = button_with_text(window, "Начать тест");
        if (!start) return fail("no start button");
        const ThreadUse before = thread_use();
        QElapsedTimer wall;
        wall.start();
        paints.restart();
        start->click();
        if (!wait_for([] { return shown_dialog() != nullptr; }, (4 * seconds + 60) * 1000))
            return fail("test " + std::to_string(test) + " showed no result");
        const double elapsed_s = static_cast<double>(wall.elapsed()) / 1e3;
        const ThreadUse after = thread_use();
        const std::vector<double> gaps = paints.intervals();
        shown_dialog()->close();
        settle(2000);  // closed dialogs go with the event loop; then the window is at rest
        std::cout << "{\"test\":" << test << ",\"seconds\":" << elapsed_s
                  << ",\"ui_cpu_ms_per_s\":" << (after.cpu_ms - before.cpu_ms) / elapsed_s
                  << ",\"ui_wakeups_per_s\":" << (after.wakeups - before.wakeups) / elapsed_s
                  << ",\"ui_preempted_per_s\":" << (after.preempted - before.preempted) / elapsed_s
                  << ",\"gauge_paints_per_s\":" << paints.paints() / elapsed_s
                  << ",\"gauge_interval_ms\":{\"p50\":" << quantile(gaps, 0.5)
                  << ",\"p99\":" << quantile(gaps, 0.99)
                  << ",\"max\":" << (gaps.empty() ? 0 : gaps.back()) << "}"
                  << ",\"rss_kib_at_rest\":" << mrv::bench::resident_kib()
                  << ",\"widgets_at_rest\":" << QApplication::allWidgets().size()
                  << ",\"objects_at_rest\":" << window.findChildren<QObject*>().size() << "}"
                  << std::endl;
    }
    mrv::bench::report_process("end", tests);
}
