#pragma once
// Secrets of the stand-in site: random tokens, salted password hashes, digests.

#include <string>
#include <string_view>

namespace devsite {

// A URL-safe random token carrying `bytes` bytes of entropy from the system's generator.
std::string random_token(std::size_t bytes = 32);
std::string random_bytes(std::size_t count);
std::string sha256_hex(std::string_view data);

// Salted PBKDF2-HMAC-SHA256, stored as "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>".
std::string hash_password(std::string_view password);
bool verify_password(std::string_view password, const std::string& stored);

}  // namespace devsite
