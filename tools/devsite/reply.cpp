/*
 * Shared helpers for route handlers: they read tokens, parameters and JSON fields from a request
 * and write JSON replies. Readers answer bad input with an empty value or a fallback rather than
 * an exception, and error replies go through the same JSON sender as successes.
 */
#include "reply.h"

#include <cmath>
#include <ctime>

namespace devsite {

void send_json(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    // Invalid UTF-8 in a string is replaced; the default handler would throw in the middle of a
    // reply.
    res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace),
                    "application/json; charset=utf-8");
}

void send_error(httplib::Response& res, int status, const std::string& text) {
    send_json(res, status, Json{{"success", false}, {"error", text}});
}

std::optional<Json> body_object(const httplib::Request& req) {
    // With exceptions off, a syntax error yields a discarded value, so it is tested before the
    // type.
    Json body = Json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) return std::nullopt;
    return body;
}

std::string bearer_token(const httplib::Request& req) {
    const std::string header = req.get_header_value("Authorization");
    static const std::string PREFIX = "Bearer ";
    if (header.size() <= PREFIX.size() || header.compare(0, PREFIX.size(), PREFIX) != 0) return {};
    return header.substr(PREFIX.size());
}

// When this returns nothing the 401 reply is already written, so the caller should just return.
std::optional<User> require_user(Store& store, const httplib::Request& req,
                                 httplib::Response& res) {
    const std::string token = bearer_token(req);
    if (token.empty()) {
        send_error(res, 401, "Требуется авторизация");
        return std::nullopt;
    }
    auto user = store.user_for_access_token(token);
    if (!user) send_error(res, 401, "Сессия истекла, войдите снова");
    return user;
}

// Out-of-range numbers are clamped, but text that is not wholly a number gives the fallback: with
// a high of 100, "500" gives 100 and "12abc" the fallback. The clamping also makes the cast to int
// lossless.
int int_param(const httplib::Request& req, const std::string& name, int fallback, int low,
              int high) {
    if (!req.has_param(name.c_str())) return fallback;
    const std::string text = req.get_param_value(name.c_str());
    long value = 0;
    try {
        std::size_t used = 0;
        value = std::stol(text, &used);
        if (used != text.size()) return fallback;
    } catch (...) {
        return fallback;
    }
    if (value < low) return low;
    if (value > high) return high;
    return static_cast<int>(value);
}

// Values that are not strings come back as their JSON text, so 42 becomes "42".
std::string text_field(const Json& object, const std::string& key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return {};
    if (it->is_string()) return it->get<std::string>();
    return it->dump();
}

double number_field(const Json& object, const std::string& key, double fallback) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return fallback;
    return it->get<double>();
}

// The three hours are added before a UTC conversion, so the host's time zone has no effect: 0
// gives "1970-01-01 03:00:00".
std::string site_time(std::int64_t unix_seconds) {
    const std::time_t moscow = static_cast<std::time_t>(unix_seconds + 3 * 3600);
    std::tm parts{};
    gmtime_r(&moscow, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

double round2(double value) {
    return std::round(value * 100.0) / 100.0;
}

}  // namespace devsite
