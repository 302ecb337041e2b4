#pragma once
// One place that pulls in the HTTP server with TLS, so that every file sees the same build of it.

#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>
#include <nlohmann/json.hpp>

namespace devsite {
using Json = nlohmann::ordered_json;
}  // namespace devsite
