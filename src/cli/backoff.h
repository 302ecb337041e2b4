#pragma once
// How long the agent waits before it calls the site again after failures.

#include <chrono>
#include <random>

#include "cli/agent_pace.h"

namespace mrv::cli {

// The wait after failed calls to the site: FIRST_RETRY, doubling after each failure up to
// LONGEST_RETRY, each shortened at random by up to a fifth, so that many agents cut off at once
// do not come back at the same moment.
class Backoff {
public:
    Backoff() : random_(std::random_device{}()) {}

    // The wait after one more failure.
    std::chrono::milliseconds next();
    void reset() { failures_ = 0; }
    int failures() const { return failures_; }

private:
    int failures_ = 0;
    std::mt19937 random_;
};

}  // namespace mrv::cli
