// miravel-devsite: starts the stand-in site over HTTPS and wires its routes.

#include <csignal>
#include <cstdio>
#include <exception>

#include "options.h"
#include "release.h"
#include "reply.h"
#include "routes.h"

// Runs the dev site from start to finish: options are parsed, the releases are loaded, the TLS
// server is configured and bound, the routes are attached, and then the call to listen blocks
// until the server stops. Binding comes before the routes because the site's public address may
// depend on a port that the system picks. Exceptions during setup or serving end in one line on
// stderr and exit status 1.
int main(int argc, char** argv) {
    using namespace devsite;
    int exit_code = 0;
    const auto options = parse_options(argc, argv, exit_code);
    if (!options) return exit_code;
    // A client that hangs up mid-download must not take the whole site down.
    std::signal(SIGPIPE, SIG_IGN);

    try {
        Store store(options->token_ttl);
        const Releases releases = make_releases(options->release_file, options->release_version);

        httplib::SSLServer server(options->cert.c_str(), options->key.c_str());
        if (!server.is_valid()) {
            std::fprintf(stderr, "miravel-devsite: cannot load the certificate or key\n");
            return 1;
        }
        // Speed tests keep up to 96 connections open at once; each holds a worker while alive.
        server.new_task_queue = [] { return new httplib::ThreadPool(160); };
        server.set_keep_alive_max_count(100000);
        server.set_keep_alive_timeout(30);
        server.set_read_timeout(30);
        server.set_write_timeout(30);
        // Lifts the limit on request bodies, so that a large upload is not refused for its size.
        server.set_payload_max_length(std::numeric_limits<std::size_t>::max());

        // The two bind calls report differently: one returns the chosen port or a negative number,
        // the other only success. Both are brought to a single port value, with -1 for failure.
        const int port =
            options->port == 0
                ? server.bind_to_any_port(options->host)
                : (server.bind_to_port(options->host, options->port) ? options->port : -1);
        if (port <= 0) {
            std::fprintf(stderr, "miravel-devsite: cannot listen on %s:%d\n", options->host.c_str(),
                         options->port);
            return 1;
        }
        const std::string shown_host = options->host == "0.0.0.0" ? "127.0.0.1" : options->host;
        Site site{store, *options, releases,
                  options->public_url.empty() ? "https://" + shown_host + ":" + std::to_string(port)
                                              : options->public_url};

        add_account_routes(server, site);
        add_measurement_routes(server, site);
        add_provider_routes(server, site);
        add_catalogue_routes(server, site);
        add_agent_routes(server, site);
        add_agent_dev_routes(server, site);
        add_update_routes(server, site);
        add_test_endpoints(server, site);

        // Error replies that a route has already filled keep their body; only empty ones get the
        // JSON error.
        server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
            if (res.body.empty())
                send_error(res, res.status, res.status == 404 ? "Not found" : "HTTP error");
        });
        if (!options->quiet) {
            // Paths only: query strings may carry API keys.
            server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
                std::fprintf(stderr, "%s %s -> %d\n", req.method.c_str(), req.path.c_str(),
                             res.status);
            });
        }

        std::printf("listening on https://%s:%d\n", shown_host.c_str(), port);
        // Output to a pipe is buffered, and the next call blocks, so without the flush a waiting
        // parent process would not see the port.
        std::fflush(stdout);
        return server.listen_after_bind() ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "miravel-devsite: %s\n", e.what());
        return 1;
    }
}
