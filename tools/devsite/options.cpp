/*
 * Declares the command line with CLI11 and fills an Options from it. Each option is bound to a
 * field, so the field's initial value is the default, and the checks run inside parse before any
 * value reaches the caller. Success returns the options; help and errors both leave through the
 * same exception.
 */
#include "options.h"

#include <CLI/CLI.hpp>

namespace devsite {

std::optional<Options> parse_options(int argc, char** argv, int& exit_code) {
    Options options;
    CLI::App app{"miravel-devsite: a local stand-in of the Miravel site's services over HTTPS"};
    app.add_option("--host", options.host, "Address to listen on")->capture_default_str();
    app.add_option("--port", options.port, "Port to listen on; 0 picks a free one")
        ->capture_default_str()
        ->check(CLI::Range(0, 65535));
    app.add_option("--cert", options.cert, "Server certificate chain (PEM)")
        ->required()
        ->check(CLI::ExistingFile);
    app.add_option("--key", options.key, "Private key of the certificate (PEM)")
        ->required()
        ->check(CLI::ExistingFile);
    // The upper bound is ten years, 315360000 seconds. The LL suffixes make the range's type match
    // the long long field.
    app.add_option("--token-ttl", options.token_ttl, "Seconds an access token stays valid")
        ->capture_default_str()
        ->check(CLI::Range(0LL, 10LL * 365 * 24 * 3600));
    app.add_option("--test-server", options.test_servers,
                   "Base URL of a test server for the catalogue (repeatable)");
    app.add_flag("--list-self", options.list_self,
                 "List this site as a test server even when --test-server is given");
    app.add_flag("--empty-primary-catalogue", options.empty_primary,
                 "Answer the mobile catalogue with no servers, so clients take the public one");
    // The file check runs only when the option is given, so the empty default passes and later
    // selects generated releases.
    app.add_option("--release", options.release_file, "File offered by the update service")
        ->check(CLI::ExistingFile);
    app.add_option("--release-version", options.release_version, "Version of the offered release")
        ->capture_default_str();
    app.add_option("--public-url", options.public_url,
                   "Origin clients use to reach this site (default https://HOST:PORT)");
    app.add_flag("--no-first-command", options.no_first_command,
                 "Do not hand a newly registered agent a speed test");
    app.add_flag("--quiet", options.quiet, "Do not log requests");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 throws for --help as well as for mistakes; exit prints the matching text and
        // returns 0 for help, nonzero for an error.
        exit_code = app.exit(e);
        return std::nullopt;
    }
    while (!options.public_url.empty() && options.public_url.back() == '/')
        options.public_url.pop_back();
    return options;
}

}  // namespace devsite
