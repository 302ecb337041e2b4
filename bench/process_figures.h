#pragma once
// What a long-running process holds, read from /proc: open descriptors, threads and resident
// memory, printed as one JSON line.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace mrv::bench {

inline long count_entries(const char* folder) {
    namespace fs = std::filesystem;
    return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
}

inline long resident_kib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

inline void report_process(const char* when, int runs_done) {
    std::cout << "{\"when\":\"" << when << "\",\"runs\":" << runs_done
              << ",\"descriptors\":" << count_entries("/proc/self/fd")
              << ",\"threads\":" << count_entries("/proc/self/task")
              << ",\"rss_kib\":" << resident_kib() << "}" << std::endl;
}

}  // namespace mrv::bench
