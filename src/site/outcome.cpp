/*
 * Turns a raw HTTP response into an ApiReply whose body is a JSON object whatever arrived, and
 * such a reply into a SiteError with a text that is never empty.
 */
#include "site/outcome.h"

#include "util/json_text.h"
#include "util/utf8.h"

namespace mrv {

ApiReply reply_of(long status, const std::string& body) {
    ApiReply reply;
    reply.status = static_cast<int>(status);
    Json parsed = Json::parse(body, nullptr, false);
    if (parsed.is_discarded()) {
        std::string text = utf8_prefix(body, 300);
        reply.object = {{"error", text.empty() ? "HTTP " + std::to_string(status) : text}};
    } else if (parsed.is_object()) {
        reply.object = std::move(parsed);
    } else {
        // A body of [1,2] becomes {"data": [1,2]}, so later code can look up members.
        reply.object = {{"data", std::move(parsed)}};
    }
    return reply;
}

SiteError site_error_of(const ApiReply& reply) {
    std::string text = json_member_text(reply.object, "error");
    if (text.empty()) text = "HTTP " + std::to_string(reply.status);
    return {reply.status, std::move(text)};
}

}  // namespace mrv
