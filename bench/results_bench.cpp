// The results database: how long keeping one result takes (a new connection, the insert and its
// commit to the disk, as the window and the command line do it) and how long listing many takes.
// Prints one JSON line.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <vector>

#include <CLI/CLI.hpp>

#include "results/result_store.h"
#include "util/json.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes the values by copy, so sorting leaves the caller's list in its order. The index is cut
// down to a whole number, with no interpolation: for 200 values and a share of 0.9, 0.9 * 199 =
// 179.1 picks index 179, the 180th smallest. Needs at least one value.
double percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(share * double(values.size() - 1))];
}

// The same i gives the same result, so runs can be compared. Timestamps are one second apart,
// while speeds and server ids repeat: i = 1000 gives dl 200, ul 250 and server id "0".
mrv::LocalResult sample(int i) {
    mrv::LocalResult r;
    r.record.timestamp = 1'765'000'000 + i;
    r.record.dl = 100.0 + i % 900;
    r.record.ul = 50.0 + i % 400;
    r.record.ping = 12.5;
    r.record.jitter = 1.25;
    r.record.server_id = mrv::ServerId{std::to_string(i % 40)};
    r.record.server = "Москва, тестовый сервер";
    r.record.server_url = "https://speed.example:8443";
    r.record.version = "2.1.0";
    r.record.loaded_download = {80, 37.0, 39.8};
    r.record.loaded_upload = {81, 27.8, 32.2};
    r.connection_type = "ETHERNET";
    r.connection_name = "Ростелеком";
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"results database benchmark"};
    std::string dir = "/tmp/mrv-results-bench";
    int keeps = 200;
    int rows = 10000;
    app.add_option("--dir", dir, "folder for the database (emptied first)");
    app.add_option("--keeps", keeps, "results kept one by one, timed each");
    app.add_option("--rows", rows, "rows in the database for the listing");
    CLI11_PARSE(app, argc, argv);

    // Deletes the whole folder with whatever else it holds, so that rows of an earlier run don't
    // count in the timings or the file size.
    std::filesystem::remove_all(dir);
    const auto path = mrv::result_store_path(dir);
    std::vector<double> keep_ms;
    for (int i = 0; i < keeps; ++i) {
        const auto start = Clock::now();
        const mrv::KeptResult kept = mrv::keep_result(path, sample(i), 0);
        keep_ms.push_back(ms_since(start));
        // An id of 0 means the result was not kept; a failed write would spoil the median, so the
        // run ends here.
        if (kept.id == 0) {
            std::cerr << kept.error << "\n";
            return 1;
        }
    }
    {
        // Untimed filling through one store, continuing from the rows already kept: 9800 more by
        // default. The block closes this store before the listings are timed.
        mrv::ResultStore store(path);
        for (int i = keeps; i < rows; ++i) store.add(sample(i));
    }
    std::vector<double> list_ms;
    std::size_t listed = 0;
    for (int round = 0; round < 5; ++round) {
        const auto start = Clock::now();
        // Each round opens its own store, so the opening is part of the time.
        listed = mrv::ResultStore(path).list(rows).size();
        list_ms.push_back(ms_since(start));
    }
    const auto page_start = Clock::now();
    mrv::ResultStore(path).list(50, rows / 2);
    const double page_ms = ms_since(page_start);

    std::cout << mrv::Json{{"keeps", keeps},
                           {"keep_median_ms", percentile(keep_ms, 0.5)},
                           {"keep_p90_ms", percentile(keep_ms, 0.9)},
                           {"rows", listed},
                           {"list_all_median_ms", percentile(list_ms, 0.5)},
                           {"page_of_50_ms", page_ms},
                           {"file_bytes", std::filesystem::file_size(path)}}
                     .dump()
              << std::endl;
    return 0;
}
