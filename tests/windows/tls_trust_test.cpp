// Trust on Windows comes from the system's certificate store: every root it trusts is trusted
// by the engine's and the site client's TLS, and with no SSL_CERT_FILE a CA it does not hold is
// refused. (Wine's "ROOT" store is the host's bundle and ignores roots a program adds, so the
// test cannot add the test CA there; real Windows would ask the user first anyway.)

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <wincrypt.h>

#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <string>

#include "engine/speed_test_engine.h"
#include "net/system_roots.h"
#include "settings/config.h"
#include "site/api_client.h"
#include "support/recording_observer.h"
#include "wine_env.h"

namespace mrv {
namespace {

int count_system_roots() {
    HCERTSTORE system = CertOpenSystemStoreW(0, L"ROOT");
    int count = 0;
    PCCERT_CONTEXT cert = nullptr;
    while ((cert = CertEnumCertificatesInStore(system, cert)) != nullptr) ++count;
    CertCloseStore(system, 0);
    return count;
}

// Whether `store` holds the system root `cert`.
bool holds(X509_STORE* store, PCCERT_CONTEXT cert) {
    const unsigned char* der = cert->pbCertEncoded;
    X509* x509 = d2i_X509(nullptr, &der, static_cast<long>(cert->cbCertEncoded));
    if (x509 == nullptr) return true;  // not one OpenSSL can read: it is skipped
    X509_OBJECT* object = X509_OBJECT_new();
    X509_OBJECT_set1_X509(object, x509);
    const bool found =
        X509_OBJECT_retrieve_match(X509_STORE_get0_objects(store), object) != nullptr;
    X509_OBJECT_free(object);
    X509_free(x509);
    return found;
}

class WindowsTrust : public ::testing::Test {
protected:
    void SetUp() override {
        saved_cert_file = wine_test::runner_value("SSL_CERT_FILE");
        _putenv_s("SSL_CERT_FILE", "");
    }
    void TearDown() override { _putenv_s("SSL_CERT_FILE", saved_cert_file.c_str()); }

    bool engine_measures() {
        auto queue = std::make_shared<test::RecordingObserver>();
        SpeedTestEngine engine{nullptr, queue};
        engine.set_servers(
            {{.id = ServerId{"\"nginx\""}, .name = "nginx", .address = wine_test::nginx_base()}});
        return engine.run_test({.phase_length = std::chrono::seconds(4)}, false, 1).has_value();
    }
    // The HTTP status of an account request to the dev site; 0 when no answer came.
    int site_answers() {
        auto config = std::make_shared<Config>("MiravelWindowsTrust");
        ApiClient client(config, {}, wine_test::devsite_base());
        return client.request("GET", "measurement/history").status;
    }

    std::string saved_cert_file;
};

TEST_F(WindowsTrust, EveryRootTheSystemTrustsIsTrustedAndNoOther) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    ASSERT_NE(ctx, nullptr);
    const int system_roots = count_system_roots();
    EXPECT_GT(system_roots, 0);
    EXPECT_EQ(add_system_roots(ctx), system_roots);
    HCERTSTORE system = CertOpenSystemStoreW(0, L"ROOT");
    PCCERT_CONTEXT cert = nullptr;
    int missing = 0;
    while ((cert = CertEnumCertificatesInStore(system, cert)) != nullptr)
        missing += holds(SSL_CTX_get_cert_store(ctx), cert) ? 0 : 1;
    CertCloseStore(system, 0);
    EXPECT_EQ(missing, 0);
    SSL_CTX_free(ctx);

    // The test CA is no system root: without SSL_CERT_FILE neither client accepts its servers.
    EXPECT_FALSE(engine_measures());
    EXPECT_EQ(site_answers(), 0);
}

}  // namespace
}  // namespace mrv
