// The update service and the release downloads.

#include "reply.h"
#include "routes.h"

namespace devsite {
namespace {

// Works in one pass over the input, so the ampersand that a replacement brings in is not escaped
// again. Single quotes pass unchanged, so inside an attribute the result belongs between double
// quotes, as the downloads page has it.
std::string html_escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

// The handlers keep a reference to site, so it has to outlive the server.
void add_update_routes(httplib::Server& server, Site& site) {
    server.Get("/api_updates.php", [&site](const httplib::Request& req, httplib::Response& res) {
        if (req.get_param_value("action") != "check") return send_error(res, 400, "Unknown action");
        // The channel is only echoed in the reply; the platform alone picks the release.
        const std::string channel =
            req.has_param("channel") ? req.get_param_value("channel") : "desktop";
        const std::string platform =
            req.has_param("platform") ? req.get_param_value("platform") : "windows";
        const std::string version = req.get_param_value("version");
        const auto found = site.releases.find(platform);
        if (found == site.releases.end())
            return send_error(res, 404, "Нет выпусков для платформы " + platform);
        const Release& r = found->second;
        Json latest{{"version", r.version},
                    {"download_url", site.public_url + "/downloads/" + r.file_name},
                    {"file_name", r.file_name},
                    {"file_size", r.bytes->size()},
                    {"sha256", r.sha256},
                    {"title", r.title},
                    {"notes", r.notes},
                    {"published_at", r.published_at},
                    {"mandatory", false}};
        // A client that sends no version is compared as "0", while "current" still returns the
        // empty text it sent.
        send_json(res, 200,
                  Json{{"success", true},
                       {"channel", channel},
                       {"platform", platform},
                       {"current", version},
                       {"needs_update", is_newer(r.version, version.empty() ? "0" : version)},
                       {"latest", latest}});
    });

    // Lists the releases. The file route below needs at least one character after the slash, so
    // the two patterns don't overlap.
    server.Get("/downloads/", [&site](const httplib::Request&, httplib::Response& res) {
        std::string page =
            "<!doctype html><meta charset=\"utf-8\"><title>Загрузки Miravel</title>"
            "<h1>Загрузки</h1><ul>";
        for (const auto& [platform, r] : site.releases) {
            page += "<li><a href=\"/downloads/" + html_escape(r.file_name) + "\">" +
                    html_escape(r.file_name) + "</a> (" + html_escape(platform) + ", " +
                    std::to_string(r.bytes->size()) + " байт, SHA-256 " + r.sha256 + ")</li>";
        }
        page += "</ul>";
        res.set_content(page, "text/html; charset=utf-8");
    });

    server.Get(R"(/downloads/([^/]+))", [&site](const httplib::Request& req,
                                                httplib::Response& res) {
        // The name is only compared with those of the known releases and never used as a path; the
        // content comes from memory.
        const std::string name = req.matches[1];
        for (const auto& [platform, r] : site.releases) {
            if (r.file_name != name) continue;
            // The provider lambda runs after this handler has returned, so it holds its own copy
            // of the handle instead of a reference to a local.
            auto bytes = r.bytes;
            res.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
            res.set_content_provider(
                bytes->size(), "application/octet-stream",
                [bytes](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    // Sends at most 64 KiB per call; httplib calls again with a higher offset
                    // until the whole length is out. A file of 150000 bytes goes as 65536, 65536
                    // and 18928.
                    return sink.write(bytes->data() + offset, std::min<std::size_t>(length, 65536));
                });
            return;
        }
        send_error(res, 404, "Файл не найден");
    });
}

}  // namespace devsite
