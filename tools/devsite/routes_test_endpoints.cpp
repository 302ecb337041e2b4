// The endpoints of a test server, so that the site can measure against itself: a download of
// incompressible bytes and an upload sink that discards what it reads.

#include <limits>
#include <memory>

#include "crypto.h"
#include "reply.h"
#include "routes.h"

namespace devsite {
namespace {

constexpr std::size_t MIB = 1024 * 1024;
constexpr int DEFAULT_CHUNKS = 4;
constexpr int MAX_CHUNKS = 1024;
constexpr std::size_t PIECE = 256 * 1024;

void no_cache(httplib::Response& res) {
    res.set_header("Cache-Control", "no-store, no-cache, must-revalidate, no-transform");
    res.set_header("Pragma", "no-cache");
    res.set_header("Access-Control-Allow-Origin", "*");
}

}  // namespace

void add_test_endpoints(httplib::Server& server, Site&) {
    // Random once at start: fresh random bytes per request would cost more than the transfer.
    auto noise = std::make_shared<const std::string>(random_bytes(MIB));

    server.Get("/garbage.php", [noise](const httplib::Request& req, httplib::Response& res) {
        const std::size_t chunks =
            static_cast<std::size_t>(int_param(req, "ckSize", DEFAULT_CHUNKS, 1, MAX_CHUNKS));
        no_cache(res);
        res.set_content_provider(
            chunks * MIB, "application/octet-stream",
            [noise](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                const std::size_t at = offset % MIB;
                const std::size_t n = std::min({length, MIB - at, PIECE});
                return sink.write(noise->data() + at, n);
            });
    });

    auto empty = [](const httplib::Request&, httplib::Response& res) {
        no_cache(res);
        res.set_content("", "text/plain");
    };
    server.Get("/empty.php", empty);
    server.Post("/empty.php", [](const httplib::Request&, httplib::Response& res,
                                 const httplib::ContentReader& read) {
        // Read and drop the body as it arrives: uploads are measured, never kept.
        read([](const char*, std::size_t) { return true; });
        no_cache(res);
        res.set_content("", "text/plain");
    });
}

}  // namespace devsite
