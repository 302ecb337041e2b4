/*
 * Produces random tokens and digests, and turns passwords into salted text records that can be
 * checked later. Hashing draws a fresh salt, derives a key from it and joins the iteration count,
 * salt and key into one string; checking splits that string and repeats the derivation with the
 * stored count and salt. Raw bytes travel in std::string, which may hold zero bytes. An OpenSSL
 * failure throws, while a malformed record just fails the check.
 */
#include "crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace devsite {
namespace {

constexpr int PBKDF2_ITERATIONS = 100000;
constexpr std::size_t SALT_BYTES = 16;
constexpr std::size_t HASH_BYTES = 32;

std::string to_hex(const unsigned char* data, std::size_t size) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(DIGITS[data[i] >> 4]);
        out.push_back(DIGITS[data[i] & 0x0f]);
    }
    return out;
}

// Decodes lowercase hex only. An odd length or a foreign character gives an empty string, which
// verify_password rejects through its checks on the salt and hash sizes.
std::string from_hex(std::string_view hex) {
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string out;
    if (hex.size() % 2 != 0) return out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0) return {};
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return out;
}

std::string pbkdf2(std::string_view password, const std::string& salt, int iterations) {
    unsigned char out[HASH_BYTES];
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), sizeof out,
                          out) != 1)
        throw std::runtime_error("PBKDF2 failed");
    return std::string(reinterpret_cast<const char*>(out), sizeof out);
}

}  // namespace

std::string random_bytes(std::size_t count) {
    std::string out(count, '\0');
    if (count > 0 &&
        RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1)
        throw std::runtime_error("the random generator failed");
    return out;
}

// Bits left over after the last whole group get one more character, padded with zeros on the
// right. The single byte 0xFF gives index 63, then its last two bits shifted to 48, so "_w"; 32
// bytes give 43 characters.
std::string random_token(std::size_t bytes) {
    static constexpr char ALPHABET[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    const std::string raw = random_bytes(bytes);
    // Six bits per character: 64 is a power of two, so the mapping has no bias.
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (unsigned char c : raw) {
        // Older bits may shift off the top of the buffer: at most 5 are pending here, so only the
        // low 13 matter.
        buffer = (buffer << 8) | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out.push_back(ALPHABET[(buffer >> bits) & 0x3f]);
        }
    }
    if (bits > 0) out.push_back(ALPHABET[(buffer << (6 - bits)) & 0x3f]);
    return out;
}

std::string sha256_hex(std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    return to_hex(digest, size);
}

std::string hash_password(std::string_view password) {
    const std::string salt = random_bytes(SALT_BYTES);
    const std::string hash = pbkdf2(password, salt, PBKDF2_ITERATIONS);
    // The count is stored with the hash, so changing PBKDF2_ITERATIONS leaves existing records
    // verifiable.
    return "pbkdf2-sha256$" + std::to_string(PBKDF2_ITERATIONS) + "$" +
           to_hex(reinterpret_cast<const unsigned char*>(salt.data()), salt.size()) + "$" +
           to_hex(reinterpret_cast<const unsigned char*>(hash.data()), hash.size());
}

bool verify_password(std::string_view password, const std::string& stored) {
    const auto first = stored.find('$');
    const auto second = stored.find('$', first + 1);
    const auto third = stored.find('$', second + 1);
    // A failed find is npos, and npos + 1 wraps to 0, so the later searches stay valid and one
    // test here covers all three.
    if (first == std::string::npos || second == std::string::npos || third == std::string::npos)
        return false;
    int iterations = 0;
    try {
        iterations = std::stoi(stored.substr(first + 1, second - first - 1));
    } catch (...) {
        return false;
    }
    const std::string salt =
        from_hex(std::string_view(stored).substr(second + 1, third - second - 1));
    const std::string expected = from_hex(std::string_view(stored).substr(third + 1));
    // This must precede the comparison, which reads HASH_BYTES from both strings.
    if (iterations <= 0 || salt.empty() || expected.size() != HASH_BYTES) return false;
    const std::string actual = pbkdf2(password, salt, iterations);
    // CRYPTO_memcmp takes the same time wherever the bytes differ, so timing does not tell how
    // much of the hash matched.
    return CRYPTO_memcmp(actual.data(), expected.data(), HASH_BYTES) == 0;
}

}  // namespace devsite
