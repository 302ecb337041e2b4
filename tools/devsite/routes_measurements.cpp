// Measurements: saving a finished test (signed in or not), the user's history and statistics.

#include <algorithm>

#include "reply.h"
#include "routes.h"
#include "seed.h"

namespace devsite {
namespace {

// Picks the first band whose lower bound the speed reaches. 120 skips 500 and stops at 100, giving
// "good"; exactly 100 is still "good", while 99.9 is "average".
Json assessment(double download) {
    struct Band {
        double from;
        const char* level;
        const char* text;
    };
    // Rows must run from the highest bound to the lowest, because the first match wins. The last
    // row starts at 0 and so takes every remaining speed that is not negative.
    static const Band BANDS[] = {
        {500, "excellent",
         "Отличная скорость: хватит на всё, включая 4K-видео на нескольких устройствах"},
        {100, "good", "Хорошая скорость: комфортно для видео, игр и удалённой работы"},
        {25, "average", "Нормальная скорость: подойдёт для HD-видео и видеозвонков"},
        {5, "low", "Невысокая скорость: видео может подгружаться с паузами"},
        {0, "poor", "Низкая скорость: даже страницы сайтов будут открываться медленно"},
    };
    for (const auto& band : BANDS)
        if (download >= band.from) return Json{{"level", band.level}, {"text", band.text}};
    // Reached only by a value below every bound, such as a negative one, which the save route
    // refuses beforehand. The index names the last row, so it must follow when rows are added or
    // removed.
    return Json{{"level", "poor"}, {"text", BANDS[4].text}};
}

// Accepts numbers from 0 up to, but not including, 1000000, and is used for the ping as well. The
// type test precedes get<double>(), which would throw on a string.
bool valid_speed(const Json& body, const std::string& key) {
    const auto it = body.find(key);
    return it != body.end() && it->is_number() && it->get<double>() >= 0 && it->get<double>() < 1e6;
}

// Rounding happens only on the way out; the stored values keep their precision. The server id was
// saved as JSON text and is parsed back, so clients see the number, string or null that was sent.
Json history_entry(const Measurement& m) {
    return Json{{"id", m.id},
                {"date", site_time(m.created_at)},
                {"provider", m.provider},
                {"city", m.city},
                {"download", round2(m.download)},
                {"upload", round2(m.upload)},
                {"ping", round2(m.ping)},
                {"jitter", round2(m.jitter)},
                {"network_type", m.network_type},
                {"server_id", Json::parse(m.server_id, nullptr, false)}};
}

}  // namespace

void add_measurement_routes(httplib::Server& server, Site& site) {
    server.Post(
        MOBILE + "measurement/save", [&site](const httplib::Request& req, httplib::Response& res) {
            // Anonymous tests are welcome; a token that no longer works is refused so that the
            // client refreshes it instead of losing the result to an anonymous record.
            std::optional<User> user;
            // Without a token the user stays empty and the test is saved as anonymous.
            if (!bearer_token(req).empty()) {
                user = require_user(site.store, req, res);
                // The 401 has already been written by require_user, so the handler must only stop.
                if (!user) return;
            }
            const auto body = body_object(req);
            // Both speeds and the ping are required, and zero is accepted for each. Jitter is
            // optional and is handled below.
            if (!body || !valid_speed(*body, "dl") || !valid_speed(*body, "ul") ||
                !valid_speed(*body, "ping"))
                return send_error(res, 400, "Некорректные данные измерения");

            const GeoAnswer geo = geo_for(req.remote_addr);
            Measurement m;
            if (user) m.user_id = user->id;
            m.download = number_field(*body, "dl");
            m.upload = number_field(*body, "ul");
            m.ping = number_field(*body, "ping");
            // A missing jitter falls back to 0 and a negative one is raised to 0, so neither costs
            // the client its result.
            m.jitter = std::max(0.0, number_field(*body, "jitter"));
            m.server_id = body->value("server_id", Json()).dump();
            // Free text from the client is cut to a fixed number of bytes. Starting substr at 0 is
            // valid for an empty string too, so absent fields need no test.
            m.device_id = text_field(*body, "device_id").substr(0, 64);
            m.device_name = text_field(*body, "device_name").substr(0, 100);
            m.network_type = text_field(*body, "network_type").substr(0, 20);
            const std::string network_name = text_field(*body, "network_name").substr(0, 100);
            // A network name sent by the client wins over the provider derived from its address.
            // The city comes from the address in either case.
            m.provider = network_name.empty() ? geo.provider_name : network_name;
            m.city = geo.city;
            const std::int64_t id = site.store.save_measurement(m);
            send_json(res, 200,
                      Json{{"success", true},
                           {"measurement_id", id},
                           {"provider", m.provider},
                           {"city", m.city},
                           {"assessment", assessment(m.download)}});
        });

    server.Get(MOBILE + "measurement/history",
               [&site](const httplib::Request& req, httplib::Response& res) {
                   const auto user = require_user(site.store, req, res);
                   if (!user) return;
                   // The lower bound of 1 also protects the page count below from a division by
                   // zero.
                   const int limit = int_param(req, "limit", 30, 1, 100);
                   const int page = int_param(req, "page", 1, 1, 100000);
                   // Filled by the history call through its last argument, so it must be read only
                   // after the loop has begun.
                   int total = 0;
                   Json list = Json::array();
                   for (const auto& m : site.store.history(user->id, limit, page, total))
                       list.push_back(history_entry(m));
                   // The page count rounds up: 61 results at 30 a page give 90 / 30 = 3, 60 give
                   // 89 / 30 = 2, and none give 29 / 30 = 0.
                   send_json(res, 200,
                             Json{{"success", true},
                                  {"measurements", list},
                                  {"pagination",
                                   {{"page", page},
                                    {"limit", limit},
                                    {"total", total},
                                    {"pages", (total + limit - 1) / limit}}}});
               });

    server.Get(
        MOBILE + "measurement/stats", [&site](const httplib::Request& req, httplib::Response& res) {
            const auto user = require_user(site.store, req, res);
            if (!user) return;
            const int period = int_param(req, "period", 30, 1, 365);
            // The window is rolling and ends now: a period of 1 means the last 24 hours, not the
            // current calendar day. The LL suffix makes the product 64-bit.
            const auto list = site.store.measurements_since(user->id, now_s() - period * 86400LL);
            double dl = 0, ul = 0, ping = 0, best = 0;
            for (const auto& m : list) {
                dl += m.download;
                ul += m.upload;
                ping += m.ping;
                best = std::max(best, m.download);
            }
            // Dividing by 1 when there are no tests turns the averages into 0 instead of NaN. The
            // reported total still comes from the list, so it stays 0.
            const double n = list.empty() ? 1.0 : static_cast<double>(list.size());
            // Averages are rounded after the division, so rounding errors of single tests do not
            // add up.
            send_json(res, 200,
                      Json{{"success", true},
                           {"period", period},
                           {"summary",
                            {{"avg_download", round2(dl / n)},
                             {"avg_upload", round2(ul / n)},
                             {"avg_ping", round2(ping / n)},
                             {"max_download", round2(best)},
                             {"total_tests", list.size()}}}});
        });
}

}  // namespace devsite
