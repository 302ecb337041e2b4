// Time of one full redraw of the test page's gauge and speed graph, as the animation runs them:
// the gauge moving through a range of speeds with a badge, the graph holding 170 points.
//
//   mrv_draw_bench [--dpr N] [--frames N]

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "ui/gauge.h"
#include "ui/speed_graph.h"
#include "ui/theme.h"

namespace {

struct Stats {
    double median, p95, mean;
};

Stats time_frames(int frames, const std::function<void(int)>& frame) {
    std::vector<double> ms;
    ms.reserve(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        frame(i);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
    }
    double sum = 0;
    for (double v : ms) sum += v;
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[ms.size() * 95 / 100], sum / static_cast<double>(ms.size())};
}

void print(const char* what, double dpr, const Stats& s) {
    std::printf("%-28s dpr %.0f  median %.3f ms  p95 %.3f ms  mean %.3f ms\n", what, dpr, s.median,
                s.p95, s.mean);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto option = [&](const char* name, double fallback) {
        const qsizetype at = args.indexOf(name);
        return at > 0 && at + 1 < args.size() ? args[at + 1].toDouble() : fallback;
    };
    const double dpr = option("--dpr", 1);
    const int frames = static_cast<int>(option("--frames", 600));

    for (bool dark : {true, false}) {
        mrv::ui::Theme tm(dark);
        mrv::ui::Gauge gauge(nullptr, tm, {.size = {420, 232}});
        gauge.start();
        gauge.set_phase("ЗАГРУЗКА");
        // Speeds sweep the whole scale so that every band length is drawn.
        const Stats g = time_frames(frames, [&](int i) {
            gauge.set_value(std::pow(10.0, 4.0 * (i % 97) / 96.0), true);
            (void)gauge.render(dpr);
        });
        print(dark ? "gauge 420x232 (dark)" : "gauge 420x232 (light)", dpr, g);

        mrv::ui::SpeedGraph graph(nullptr, tm, {404, 74});
        for (int i = 0; i < 170; ++i) graph.add(400 + 60 * std::sin(i * 0.3));
        const Stats s = time_frames(frames, [&](int i) {
            graph.add(400 + 60 * std::sin(i * 0.3));
            (void)graph.render(dpr);
        });
        print(dark ? "graph 404x74, 170 points (dark)" : "graph 404x74, 170 points (light)", dpr,
              s);
    }
    return 0;
}
