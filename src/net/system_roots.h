#pragma once
// The certificate authorities the operating system trusts, for the engine's TLS and the site
// client alike. OpenSSL's default verify paths (the system bundle, or SSL_CERT_FILE and
// SSL_CERT_DIR when set) are loaded by the callers; on Windows, where OpenSSL has no bundle of its
// own, the user's and the machine's trusted roots from the certificate store are added to them.

struct ssl_ctx_st;

namespace mrv {

// Adds the system's trusted roots to `ctx`'s certificate store; returns how many were added.
int add_system_roots(ssl_ctx_st* ctx);

}  // namespace mrv
