/*
 * Starts a detached thread whose outer function catches whatever the work throws, since an
 * exception leaving a thread's function would terminate the whole program.
 */
#include "app/worker.h"

#include <cstdio>
#include <exception>
#include <thread>
#include <utility>

namespace mrv::app {

void start_worker(const char* what, std::function<void()> work) {
    std::thread([what, work = std::move(work)] {
        try {
            work();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", what, e.what());
        } catch (...) {
            std::fprintf(stderr, "%s: failed\n", what);
        }
    }).detach();
}

}  // namespace mrv::app
