// Under Wine the servers the window's tests talk to run on the Linux side, started by
// run-under-wine.sh: the dev site (its address and its request log) and nginx, whose test CA
// SSL_CERT_FILE names.

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "app_site.h"

namespace mrv::app::test {
namespace {

std::string from_runner(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        throw std::runtime_error(std::string(name) +
                                 " is not set: run the Windows tests through run-under-wine.sh");
    return value;
}

}  // namespace

AppSite::AppSite()
    : base_(from_runner("MRV_DEVSITE_BASE")), log_path_(from_runner("MRV_DEVSITE_LOG")) {}

AppSite::~AppSite() = default;

}  // namespace mrv::app::test
