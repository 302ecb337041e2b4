#pragma once
// What an update check's reply announces: the newer release (what it brings, where to fetch it
// and how to check the file), read as leniently as the service has always been read: missing
// members are empty, numbers may come as texts.

#include <cstdint>
#include <optional>
#include <string>

#include "util/json.h"

namespace mrv {

struct Release {
    std::string version;  // as shown; also what "later" puts off
    std::string title;
    std::string notes;
    std::string published_at;
    // In bytes; 0 when unknown. None for a size text that is no number: such a file cannot be
    // checked, so it is not fetched.
    std::optional<std::int64_t> file_size = 0;
    bool mandatory = false;
    std::string download_url;
    std::string sha256;
    std::string file_name;  // the name the service suggests; empty when it gave none

    bool operator==(const Release&) const = default;
};

void from_json(const Json& json, Release& release);

// What one update check came to.
struct UpdateCheck {
    // False when the service could not be asked or refused to answer.
    bool answered = false;
    // The newer release the answer announces; none when the program is up to date.
    std::optional<Release> release;
};

// The check that got `reply` (none: no reply): answered when the reply says so, with a release
// when it needs an update and names a non-empty `latest`.
UpdateCheck update_check_of(const std::optional<Json>& reply);

}  // namespace mrv
