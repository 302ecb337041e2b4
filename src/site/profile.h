#pragma once
// The signed-in user's profile as the site describes it (who, and which plan) and the figures of
// their last 30 days. Parsed as leniently as the site writes them: a missing member is an empty
// text or a zero figure, never a failed reply.

#include <optional>
#include <string>

#include "site/figure_text.h"
#include "util/json.h"

namespace mrv {

struct ProfileUser {
    std::string name, email;
    bool operator==(const ProfileUser&) const = default;
};

struct Profile {
    // None when the reply names no user: nothing to remember then.
    std::optional<ProfileUser> user;
    std::string plan;   // the plan's name; empty when the site sends none
    int days_left = 0;  // of the plan; 0 when the site sends none or nothing readable
    bool operator==(const Profile&) const = default;
};
void from_json(const Json& reply, Profile& profile);

// The figures of a `stats` reply's summary.
struct ProfileSummary {
    SiteFigure avg_download;  // Mbit/s
    SiteFigure avg_upload;
    SiteFigure total_tests;
    bool operator==(const ProfileSummary&) const = default;
};
void from_json(const Json& reply, ProfileSummary& summary);

}  // namespace mrv
