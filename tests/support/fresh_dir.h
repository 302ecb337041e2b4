#pragma once
// A folder of the test's own under the test temporary folder, empty: named after the process and a
// count, and emptied first, since a run long gone whose process had the same id may have left it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace mrv::test {

inline std::string fresh_dir(const std::string& prefix) {
    static int counter = 0;
    const std::string dir = testing::TempDir() + "/" + prefix + "-" + std::to_string(getpid()) +
                            "-" + std::to_string(counter++);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace mrv::test
