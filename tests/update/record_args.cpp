// A tiny program that stands in for the released executable: it writes the arguments it was
// started with, one a line, to "<its own path>.args".

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 1;
    const std::string path(self, static_cast<std::size_t>(n));
    const std::string tmp = path + ".args.tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << "started\n";
        for (int i = 1; i < argc; ++i) out << argv[i] << "\n";
    }
    // Renamed into place so that a reader never sees half the list.
    return std::rename(tmp.c_str(), (path + ".args").c_str()) == 0 ? 0 : 1;
}
