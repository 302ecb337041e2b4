// A tiny program that stands in for the released executable: it writes the arguments it was
// started with, one a line, to "<its own path>.args".

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/process.h"

int main(int argc, char** argv) {
    const std::filesystem::path self = mrv::current_executable();
    if (self.empty()) return 1;
    const std::filesystem::path tmp = self.string() + ".args.tmp";
    {
        std::ofstream out(tmp, std::ios::trunc | std::ios::binary);
        out << "started\n";
        for (int i = 1; i < argc; ++i) out << argv[i] << "\n";
    }
    // Renamed into place so that a reader never sees half the list.
    std::error_code error;
    std::filesystem::rename(tmp, self.string() + ".args", error);
    return error ? 1 : 0;
}
