#pragma once
// TLS settings shared by every test connection: certificates and host names are verified against
// the system trust store (which honours SSL_CERT_FILE and SSL_CERT_DIR).

#include <memory>
#include <string>

struct ssl_ctx_st;
struct ssl_st;

namespace mrv {

class TlsContext {
public:
    TlsContext();
    ~TlsContext();
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;

    // A new client session for `host` (used for SNI and for verification), not yet attached.
    ssl_st* new_session(const std::string& host) const;

private:
    ssl_ctx_st* ctx_ = nullptr;
};

}  // namespace mrv
