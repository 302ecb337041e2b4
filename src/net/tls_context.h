#pragma once
// TLS settings shared by every test connection: certificates and host names are verified against
// the system trust store (which honours SSL_CERT_FILE and SSL_CERT_DIR). Reading that store takes
// tens of milliseconds, so it is read on the first session, on whichever thread asks first.

#include <memory>
#include <mutex>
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
    // Reads the trust store now, if no session has yet: a run does so before it times anything.
    void load() const;

private:
    mutable std::once_flag loaded_;
    mutable ssl_ctx_st* ctx_ = nullptr;
};

}  // namespace mrv
