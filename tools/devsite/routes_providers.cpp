// Providers: the ranking by city and network type, cities, a provider's card, reviews, and the
// visitor's location.

#include <algorithm>

#include "reply.h"
#include "routes.h"
#include "seed.h"

namespace devsite {
namespace {

// Keeps a running weighted mean, so seeded figures that stand for many tests and single saved
// tests can be mixed in turn. With 100 Mbit/s over 3 tests held, adding 200 Mbit/s for 1 test
// gives (100 * 3 + 200 * 1) / 4 = 125.
struct Figures {
    double download = 0, upload = 0, ping = 0;
    long long count = 0;

    void add(double dl, double ul, double p, long long n) {
        const long long total = count + n;
        // Nothing held and nothing added would divide by zero below.
        if (total == 0) return;
        download = (download * count + dl * n) / total;
        upload = (upload * count + ul * n) / total;
        ping = (ping * count + p * n) / total;
        // Has to come last: the three means above still need the old count as their weight.
        count = total;
    }
};

// Seeded figures of the provider, joined by the tests that visitors saved for it.
Figures figures_of(const Provider& p, const std::string& city,
                   const std::vector<Measurement>& saved) {
    // An empty city takes in all the provider's cities. With no match at all the result stays
    // zero, count included.
    Figures figures;
    for (const auto& c : p.cities) {
        if (!city.empty() && c != city) continue;
        const CityFigures seeded = figures_in(p, c);
        figures.add(seeded.download, seeded.upload, seeded.ping, seeded.measurement_count);
    }
    for (const auto& m : saved) {
        // Saved tests carry a provider name and a raw network type, not an id, so the type is
        // first reduced to "home" or "mobile". A name that differs in spelling from the seed is
        // left out.
        if (m.provider != p.name || network_class(m.network_type) != p.network_type) continue;
        if (!city.empty() && m.city != city) continue;
        // One visitor's test weighs 1, against at least 40 for a seeded city, so a few saved tests
        // shift the mean only slightly.
        figures.add(m.download, m.upload, m.ping, 1);
    }
    return figures;
}

// An empty city means no filter, the same reading as in figures_of.
bool serves(const Provider& p, const std::string& city) {
    return city.empty() || std::find(p.cities.begin(), p.cities.end(), city) != p.cities.end();
}

// Turns the seeded rating back into a sum of stars, adds the visitors' stars and divides by the
// joint count. A seed of 4.4 over 97 reviews plus ten one-star reviews gives (426.8 + 10) / 107 =
// 4.08, shown as 4.1. The max keeps a provider without reviews from dividing by zero.
std::pair<double, int> rating_of(Store& store, const Provider& p) {
    const ProviderLive live = store.provider_live(p.id);
    const int count = p.review_count + live.review_count;
    const double rating = (p.rating * p.review_count + live.rating_sum) / std::max(1, count);
    return {std::round(rating * 10.0) / 10.0, count};
}

// The same two values that Provider::network_type holds and network_class returns; the routes
// compare them as plain text.
bool known_type(const std::string& type) {
    return type == "home" || type == "mobile";
}

// Answers what a development switch put in place of `route`'s reply; false when there is none.
bool send_canned(Store& store, const std::string& route, httplib::Response& res) {
    const std::optional<CannedReply> canned = store.provider_reply(route);
    if (canned) res.set_content(canned->body, "application/json");
    if (canned) res.status = canned->status;
    return canned.has_value();
}

}  // namespace

void add_provider_routes(httplib::Server& server, Site& site) {
    server.Get(
        MOBILE + "providers/top", [&site](const httplib::Request& req, httplib::Response& res) {
            // Comes before the parameters are checked, so a canned reply is sent even for a
            // request that would otherwise get a 400.
            if (send_canned(site.store, "top", res)) return;
            // The default covers an absent parameter only: an empty "type=" stays empty and is
            // refused below, whereas the cities route falls back to "home" for it.
            const std::string type = req.has_param("type") ? req.get_param_value("type") : "home";
            if (!known_type(type)) return send_error(res, 400, "Неизвестный тип сети");
            const std::string city = req.get_param_value("city");
            const int limit = int_param(req, "limit", 30, 1, 100);
            // Copied once before the loop, so that every provider is averaged over the same set of
            // tests and the copy isn't repeated for each of them.
            const auto saved = site.store.all_measurements();
            Json list = Json::array();
            for (const auto& p : providers()) {
                if (p.network_type != type || !serves(p, city)) continue;
                const Figures f = figures_of(p, city, saved);
                const auto [rating, reviews] = rating_of(site.store, p);
                list.push_back(Json{{"id", p.id},
                                    {"name", p.name},
                                    {"rating", rating},
                                    {"review_count", reviews},
                                    {"measurement_count", f.count},
                                    {"avg_download", round2(f.download)},
                                    {"avg_upload", round2(f.upload)},
                                    {"avg_ping", round2(f.ping)},
                                    {"website", p.website}});
            }
            // Best rating first, then the faster download. Ratings are already rounded to one
            // decimal here, so ties are common: two seeded home providers both start at 3.9. The
            // stable sort leaves entries equal in both in the order of providers().
            std::stable_sort(list.begin(), list.end(), [](const Json& a, const Json& b) {
                if (a["rating"] != b["rating"])
                    return a["rating"].get<double>() > b["rating"].get<double>();
                return a["avg_download"].get<double>() > b["avg_download"].get<double>();
            });
            // Cut after sorting, so the limit drops the lowest ranked entries and not the last
            // seeded ones.
            if (list.size() > static_cast<std::size_t>(limit))
                list.erase(list.begin() + limit, list.end());
            send_json(res, 200,
                      Json{{"success", true}, {"type", type}, {"city", city}, {"providers", list}});
        });

    server.Get(
        MOBILE + "providers/cities", [&site](const httplib::Request& req, httplib::Response& res) {
            if (send_canned(site.store, "cities", res)) return;
            // Accepts either parameter name; "type" wins when both are filled.
            std::string type = req.get_param_value("type");
            if (type.empty()) type = req.get_param_value("network_type");
            if (type.empty()) type = "home";
            if (!known_type(type)) return send_error(res, 400, "Неизвестный тип сети");
            Json list = Json::array();
            for (const auto& city : cities()) {
                // Counts providers of the requested type that serve the city; a city with none is
                // left out of the list. For "home", Казань gets 5: three providers that are
                // everywhere, Дом.ру and Уфанет.
                int count = 0;
                for (const auto& p : providers())
                    if (p.network_type == type && serves(p, city.name)) ++count;
                if (count > 0)
                    list.push_back(Json{
                        {"name", city.name}, {"region", city.region}, {"provider_count", count}});
            }
            send_json(res, 200, Json{{"success", true}, {"type", type}, {"cities", list}});
        });

    server.Get(MOBILE + "providers/detail",
               [&site](const httplib::Request& req, httplib::Response& res) {
                   // A missing id becomes 0, which no seeded provider has, so it ends in the same
                   // 404 as an unknown one.
                   const Provider* p = provider_by_id(int_param(req, "id", 0, 0, 1'000'000));
                   if (!p) return send_error(res, 404, "Провайдер не найден");
                   const auto saved = site.store.all_measurements();
                   // The totals also take in saved tests from cities outside the provider's own
                   // list. Those have no row in by_city, so the rows' counts can add up to less
                   // than this one.
                   const Figures all = figures_of(*p, "", saved);
                   Json by_city = Json::array();
                   for (const auto& city : p->cities) {
                       const Figures f = figures_of(*p, city, saved);
                       by_city.push_back(Json{{"city", city},
                                              {"avg_download", round2(f.download)},
                                              {"avg_upload", round2(f.upload)},
                                              {"avg_ping", round2(f.ping)},
                                              {"measurement_count", f.count}});
                   }
                   const auto [rating, reviews] = rating_of(site.store, *p);
                   send_json(res, 200,
                             Json{{"success", true},
                                  {"provider",
                                   {{"id", p->id},
                                    {"name", p->name},
                                    {"network_type", p->network_type},
                                    {"website", p->website},
                                    {"rating", rating},
                                    {"review_count", reviews},
                                    {"stats",
                                     {{"avg_download", round2(all.download)},
                                      {"avg_upload", round2(all.upload)},
                                      {"avg_ping", round2(all.ping)},
                                      {"measurement_count", all.count},
                                      {"by_city", by_city}}}}}});
               });

    // A development switch (only on this stand-in): {"route": "top" | "cities", "status": N,
    // "body": JSON} answers that route with it; without a status the route answers itself again.
    server.Post(
        "/dev/providers/reply", [&site](const httplib::Request& req, httplib::Response& res) {
            const auto body = body_object(req);
            // An unusable body yields an empty route, which the next check refuses; past that
            // check the body is known to be present and can be dereferenced.
            const std::string route = body ? text_field(*body, "route") : "";
            if (route != "top" && route != "cities")
                return send_error(res, 400, "route is required");
            const auto status = body->find("status");
            if (status == body->end()) {
                // An empty optional removes the stored reply, and send_canned then lets the route
                // answer itself.
                site.store.set_provider_reply(route, std::nullopt);
            } else {
                if (!status->is_number_integer()) return send_error(res, 400, "status is a number");
                // The body is stored as JSON text; when the request has none, the text is "null".
                site.store.set_provider_reply(
                    route, CannedReply{status->get<int>(), body->value("body", Json()).dump()});
            }
            send_json(res, 200, Json{{"success", true}});
        });

    server.Post(MOBILE + "review/save", [&site](const httplib::Request& req,
                                                httplib::Response& res) {
        const auto user = require_user(site.store, req, res);
        // require_user was handed the response, so the handler adds no reply of its own.
        if (!user) return;
        const auto body = body_object(req);
        if (!body) return send_error(res, 400, "Некорректный запрос");
        const auto id = body->find("provider_id");
        const auto rating = body->find("rating");
        // The order matters: presence, then type, then the look-up, since reading a missing or
        // non-integer value as a number would fail.
        if (id == body->end() || !id->is_number_integer() || !provider_by_id(id->get<long long>()))
            return send_error(res, 404, "Провайдер не найден");
        // Whole stars only: 4.5 is refused for its type, 0 and 6 for their range.
        if (rating == body->end() || !rating->is_number_integer() || rating->get<int>() < 1 ||
            rating->get<int>() > 5)
            return send_error(res, 400, "Оценка должна быть от 1 до 5");
        Review review;
        review.user_id = user->id;
        review.provider_id = id->get<long long>();
        review.rating = rating->get<int>();
        review.text = text_field(*body, "text").substr(0, 2000);
        // The store sets the id and the time. The new rating shows at once, because rating_of sums
        // the reviews on each request.
        const std::int64_t review_id = site.store.save_review(review);
        send_json(
            res, 200,
            Json{{"success", true}, {"review_id", review_id}, {"message", "Спасибо за отзыв"}});
    });

    // The place and provider come from the seed whatever the address is; "ip" alone reflects the
    // real connection.
    server.Get(MOBILE + "geo/city", [](const httplib::Request& req, httplib::Response& res) {
        const GeoAnswer geo = geo_for(req.remote_addr);
        send_json(res, 200,
                  Json{{"success", true},
                       {"city", geo.city},
                       {"region", geo.region},
                       {"country", "Россия"},
                       {"provider_name", geo.provider_name},
                       {"provider_id", geo.provider_id},
                       {"ip", req.remote_addr}});
    });
}

}  // namespace devsite
