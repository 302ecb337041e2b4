/*
 * Turns the JSON reply of the update service into an UpdateCheck. The reply's own flags are tested
 * first, and only then is its `latest` object converted, which runs from_json and its helpers. Odd
 * members weaken the result instead of raising errors.
 */
#include "update/release.h"

#include <stdexcept>

#include "update/update_manager.h"
#include "util/json_text.h"

namespace mrv {
namespace {

// Accepts true or a number other than zero; a text such as "1" does not count.
bool is_mandatory(const Json& release) {
    const Json flag = release.value("mandatory", Json());
    return flag == true || (flag.is_number() && flag.get<double>() != 0);
}

// Both exceptions std::stoll can throw derive from std::logic_error, so a bad size text ends as no
// size, which download() refuses.
std::optional<std::int64_t> file_size_of(const Json& release) {
    try {
        return expected_file_size(release);
    } catch (const std::logic_error&) {
        return std::nullopt;
    }
}

}  // namespace

void from_json(const Json& json, Release& release) {
    if (!json.is_object()) {
        release = Release{};
        return;
    }
    release.version = display_member_text(json, "version");
    release.title = display_member_text(json, "title");
    release.notes = display_member_text(json, "notes");
    release.published_at = display_member_text(json, "published_at");
    release.file_size = file_size_of(json);
    release.mandatory = is_mandatory(json);
    release.download_url = json_member_text(json, "download_url");
    release.sha256 = json_member_text(json, "sha256");
    release.file_name = json_member_text(json, "file_name");
}

UpdateCheck update_check_of(const std::optional<Json>& reply) {
    if (!reply || !reply->is_object() || reply->value("success", Json()) != true) return {};
    const Json latest = reply->value("latest", Json());
    if (reply->value("needs_update", Json()) != true || !latest.is_object() || latest.empty())
        return {.answered = true};
    return {.answered = true, .release = latest.get<Release>()};
}

}  // namespace mrv
