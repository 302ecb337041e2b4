#pragma once
// The release that the update service offers, held in memory with its digest and size.

#include <array>
#include <map>
#include <memory>
#include <string>

namespace devsite {

struct Release {
    std::string version, file_name, sha256, published_at, title, notes;
    std::shared_ptr<const std::string> bytes;
};

// Releases by platform ("windows", "linux").
using Releases = std::map<std::string, Release>;

// With a file, that file for every platform; without one, a small generated file per platform
// that starts like an executable of that platform, so that a client's header check passes.
Releases make_releases(const std::string& file, const std::string& version);

// Four numbers from the first four runs of digits; missing ones are zero.
std::array<long long, 4> version_numbers(const std::string& version);
bool is_newer(const std::string& latest, const std::string& current);

}  // namespace devsite
