#include "net/tls_context.h"

#include <stdexcept>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "net/socket_system.h"
#include "net/system_roots.h"

namespace mrv {
namespace {

bool is_ip_literal(const std::string& host) {
    unsigned char scratch[16];
    return inet_pton(AF_INET, host.c_str(), scratch) == 1 ||
           inet_pton(AF_INET6, host.c_str(), scratch) == 1;
}

}  // namespace

TlsContext::TlsContext() = default;

void TlsContext::load() const {
    std::call_once(loaded_, [this] {
        ctx_ = SSL_CTX_new(TLS_client_method());
        if (ctx_ == nullptr) throw std::runtime_error("cannot create a TLS context");
        SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
        SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
        SSL_CTX_set_default_verify_paths(ctx_);
        add_system_roots(ctx_);
        // Servers that end a body by closing the connection often skip close_notify.
        SSL_CTX_set_options(ctx_, SSL_OP_IGNORE_UNEXPECTED_EOF);
        // AES-128-GCM first, in TLS 1.3 and in TLS 1.2: servers take the client's order by
        // default, and it costs both ends fewer rounds per byte than AES-256 (the cipher itself
        // about a quarter less CPU) for the same protection of a speed test's filler bytes. For
        // TLS 1.2 the rest is OpenSSL's default list in its own order. bench/loopback.sh's
        // SAME_CIPHER offers curl these same lists.
        SSL_CTX_set_cipher_list(ctx_, "ECDHE+AESGCM+AES128:ALL:!COMPLEMENTOFDEFAULT:!eNULL");
        SSL_CTX_set_ciphersuites(ctx_,
                                 "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:"
                                 "TLS_CHACHA20_POLY1305_SHA256");
        SSL_CTX_set_mode(ctx_, SSL_MODE_AUTO_RETRY);
    });
}

TlsContext::~TlsContext() {
    SSL_CTX_free(ctx_);
}

ssl_st* TlsContext::new_session(const std::string& host) const {
    load();
    SSL* ssl = SSL_new(ctx_);
    if (ssl == nullptr) throw std::runtime_error("cannot create a TLS session");
    if (is_ip_literal(host)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str());
    } else {
        SSL_set_tlsext_host_name(ssl, host.c_str());
        SSL_set1_host(ssl, host.c_str());
    }
    return ssl;
}

}  // namespace mrv
