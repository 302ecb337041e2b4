// Keeps `count` results tagged `tag` in the database at `path`, one call each, as a program that
// finishes run after run would: the other side of the test of two writers at once.
#include <cstdlib>
#include <iostream>
#include <string>

#include "results/result_store.h"
#include "util/clock.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: results_writer PATH COUNT TAG\n";
        return 2;
    }
    const int count = std::atoi(argv[2]);
    for (int i = 0; i < count; ++i) {
        mrv::LocalResult result;
        result.record.timestamp = mrv::now_ts();
        result.record.dl = i;
        result.record.server = argv[3];
        result.connection_type = "ETHERNET";
        const mrv::KeptResult kept = mrv::keep_result(argv[1], result, mrv::now_ts());
        if (kept.id == 0 || kept.moved_aside) {
            std::cerr << "not kept: " << kept.error << "\n";
            return 1;
        }
    }
    return 0;
}
