#pragma once
// Request and reply helpers shared by the route files.

#include <optional>
#include <string>

#include "http.h"
#include "store.h"

namespace devsite {

void send_json(httplib::Response& res, int status, const Json& body);
// {"success": false, "error": text}
void send_error(httplib::Response& res, int status, const std::string& text);

// The request body as a JSON object; none when it is missing or not an object.
std::optional<Json> body_object(const httplib::Request& req);

std::string bearer_token(const httplib::Request& req);
// The signed-in user of the request, or none after answering 401 with the site's text.
std::optional<User> require_user(Store& store, const httplib::Request& req, httplib::Response& res);

// A decimal query parameter clamped to [low, high]; `fallback` when absent or not a number.
int int_param(const httplib::Request& req, const std::string& name, int fallback, int low,
              int high);
std::string text_field(const Json& object, const std::string& key);
double number_field(const Json& object, const std::string& key, double fallback = 0);

// "YYYY-MM-DD HH:MM:SS" in Moscow time, as the site shows dates.
std::string site_time(std::int64_t unix_seconds);
double round2(double value);

}  // namespace devsite
