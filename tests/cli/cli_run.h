#pragma once
// miravel-cli run as a child process with a data folder of its own, and what it said.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace mrv {

struct Outcome {
    int status = -1;
    std::string out, err;
    // From the interrupt to the program's end, when one was sent.
    std::chrono::steady_clock::duration after_interrupt{};
};

// A folder of its own for the program's data.
std::string fresh_home();

// Runs miravel-cli with `args` with its data in `home` (a fresh folder when none is given), with
// `site` as MIRAVEL_SITE_URL when given; `interrupt_after` sends SIGINT.
Outcome run_cli(const std::vector<std::string>& args,
                std::optional<std::chrono::milliseconds> interrupt_after = std::nullopt,
                std::optional<std::string> site = std::nullopt, std::string home = fresh_home());

}  // namespace mrv
