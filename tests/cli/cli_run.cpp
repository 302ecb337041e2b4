/*
 * Runs the command-line program once as a child process and gathers its status, both output
 * streams and how quickly it ended after an interrupt. The streams go to files in the home folder
 * and are read after the child has ended, so a long output cannot block it on a full pipe.
 */
#include "cli/cli_run.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "support/child_process.h"
#include "support/fresh_dir.h"

namespace mrv {

std::string fresh_home() {
    return test::fresh_dir("cli");
}

Outcome run_cli(const std::vector<std::string>& args,
                std::optional<std::chrono::milliseconds> interrupt_after,
                std::optional<std::string> site, std::string home) {
    const std::string out_path = home + "/out", err_path = home + "/err";
    test::ChildRun cli{.program = MRV_CLI_PATH,
                       .args = args,
                       .env = {{"LOCALAPPDATA", home}},
                       .out_path = out_path,
                       .err_path = err_path};
    if (site) cli.env.emplace_back("MIRAVEL_SITE_URL", *site);
    test::ChildProcess child(cli);
    std::chrono::steady_clock::time_point interrupted;
    if (interrupt_after) {
        // The delay counts from the child's launch, so it includes the program's own start-up.
        std::this_thread::sleep_for(*interrupt_after);
        kill(child.pid(), SIGINT);
        interrupted = std::chrono::steady_clock::now();
    }
    const int status = child.wait();
    // Without an interrupt the duration is the zero that Outcome starts with.
    const auto after_interrupt = interrupt_after ? std::chrono::steady_clock::now() - interrupted
                                                 : Outcome{}.after_interrupt;
    auto slurp = [](const std::string& path) {
        std::string text;
        std::array<char, 4096> buffer;
        FILE* file = std::fopen(path.c_str(), "r");
        // A file that cannot be opened gives an empty text.
        while (file && !std::feof(file))
            text.append(buffer.data(), std::fread(buffer.data(), 1, buffer.size(), file));
        if (file) std::fclose(file);
        return text;
    };
    return {status, slurp(out_path), slurp(err_path), after_interrupt};
}

}  // namespace mrv
