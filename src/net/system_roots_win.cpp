// The "ROOT" system store: the certificate authorities Windows trusts for this user, including
// those the machine's policy adds and those the system fetches when first needed.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <wincrypt.h>

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "net/system_roots.h"

namespace mrv {

int add_system_roots(ssl_ctx_st* ctx) {
    X509_STORE* store = SSL_CTX_get_cert_store(ctx);
    HCERTSTORE system = CertOpenSystemStoreW(0, L"ROOT");
    if (store == nullptr || system == nullptr) return 0;
    int added = 0;
    PCCERT_CONTEXT cert = nullptr;
    while ((cert = CertEnumCertificatesInStore(system, cert)) != nullptr) {
        const unsigned char* der = cert->pbCertEncoded;
        X509* x509 = d2i_X509(nullptr, &der, static_cast<long>(cert->cbCertEncoded));
        if (x509 == nullptr) continue;
        // A certificate the default paths already gave counts as added too.
        if (X509_STORE_add_cert(store, x509) == 1) ++added;
        X509_free(x509);
    }
    CertCloseStore(system, 0);
    return added;
}

}  // namespace mrv
