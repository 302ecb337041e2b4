/*
 * Reads two replies, the profile and its summary, by first fetching a nested object through
 * member_object() and then its members. An absent object reads as null, so the same member reads
 * serve both cases.
 */
#include "site/profile.h"

#include <cmath>

#include "util/json_text.h"

namespace mrv {
namespace {

const Json& member_object(const Json& object, const char* key) {
    // Static because a reference to it is returned and must outlive the call.
    static const Json none;
    if (!object.is_object()) return none;
    const auto it = object.find(key);
    return it != object.end() && it->is_object() ? *it : none;
}

}  // namespace

void from_json(const Json& reply, Profile& profile) {
    const Json& user = member_object(reply, "user");
    if (!user.empty())
        profile.user =
            ProfileUser{display_member_text(user, "name"), display_member_text(user, "email")};
    else
        profile.user.reset();
    const Json& plan = member_object(reply, "tariff");
    profile.plan = display_member_text(plan, "name");
    const SiteFigure days = figure(plan, "days_left");
    // The bound is tested before the cast, as converting a double beyond int's range is undefined:
    // 12.9 gives 12, 2000000 gives 0.
    profile.days_left = days && std::abs(*days) < 1e6 ? static_cast<int>(*days) : 0;
}

void from_json(const Json& reply, ProfileSummary& summary) {
    const Json& figures = member_object(reply, "summary");
    summary.avg_download = figure(figures, "avg_download");
    summary.avg_upload = figure(figures, "avg_upload");
    summary.total_tests = figure(figures, "total_tests");
}

}  // namespace mrv
