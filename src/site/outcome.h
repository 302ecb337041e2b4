#pragma once
// What a call to the site comes back with. Underneath, every request answers an `ApiReply` (the
// status and the JSON body); the typed calls of the site client answer an `Outcome<T>`: the typed
// reply, whose `from_json` sits beside its struct, or why there is none.

#include <exception>
#include <string>
#include <utility>
#include <variant>

#include "util/json.h"

namespace mrv {

// What every request returns: the HTTP status (0 when no response arrived) and a JSON object,
// which carries an `error` text on failure.
struct ApiReply {
    int status = 0;
    Json object = Json::object();
};

// The reply pair of a response that arrived: a JSON object body as it is, other JSON under
// `data`, and anything else as an `error` text (its first 300 characters, or "HTTP <status>").
ApiReply reply_of(long status, const std::string& body);

// Why a call brought no reply: the HTTP status (0 when no response arrived) and the text to show,
// the site's own or the client's (in Russian).
struct SiteError {
    int http_status = 0;
    std::string text;
    bool operator==(const SiteError&) const = default;

    // The site no longer accepts the session; the client has already tried to refresh it.
    bool session_refused() const { return http_status == 401; }
};

template <class T>
using Outcome = std::variant<T, SiteError>;

// The text of a reply whose body could not be read as what was asked for.
inline constexpr const char* UNREADABLE_REPLY = "сайт прислал ответ, который не удалось разобрать";

// The error a failed reply carries: its status and its `error` text ("HTTP <status>" when it
// has none).
SiteError site_error_of(const ApiReply& reply);

// `parse(reply.object)` for a reply with a 2xx status, else the reply's error. A body that
// `parse` refuses by throwing is UNREADABLE_REPLY, so a site that answers garbage never reaches
// the window as data.
template <class T, class Parse>
Outcome<T> outcome_of(const ApiReply& reply, Parse&& parse) {
    if (reply.status < 200 || reply.status >= 300) return site_error_of(reply);
    try {
        return T(std::forward<Parse>(parse)(reply.object));
    } catch (const std::exception&) {
        return SiteError{reply.status, UNREADABLE_REPLY};
    }
}

}  // namespace mrv
