// Libraries loaded when first needed: a missing one, or a missing function, is a clear error and
// not a crash; and libcurl, loaded so, parses an address.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "net/curl_api.h"
#include "platform/shared_library.h"
#include "update/update_manager.h"

namespace mrv {
namespace {

// A library that can be expected on the host, so the missing function can be tested without
// shipping a library for it.
const char* const SYSTEM_LIBRARY = HOST_OS == HostOs::Windows ? "kernel32.dll" : "libc.so.6";

// Returns the message of the runtime_error, or empty text if the action did not throw, which then
// fails the searches for a name. Other exception types pass through and fail the test.
std::string error_of(auto&& action) {
    try {
        action();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST(SharedLibrary, WhatCannotBeLoadedOrFoundIsNamedInTheError) {
    const std::string missing = error_of([] { SharedLibrary library("mrv-no-such-library.so.0"); });
    EXPECT_NE(missing.find("mrv-no-such-library.so.0"), std::string::npos) << missing;

    // This library does load, so the error can come only from the symbol lookup, and it must name
    // both the function and the library.
    const SharedLibrary system(SYSTEM_LIBRARY);
    const std::string absent = error_of([&] { system.symbol("mrv_no_such_function"); });
    EXPECT_NE(absent.find("mrv_no_such_function"), std::string::npos) << absent;
    EXPECT_NE(absent.find(SYSTEM_LIBRARY), std::string::npos) << absent;
}

TEST(SharedLibrary, LibcurlLoadedOnFirstUseParsesAnAddress) {
    const CurlApi& curl = curl_api();
    CurlUrl url(curl.url());
    // Stops the test here, because the calls below would otherwise work on a null handle.
    ASSERT_TRUE(url);
    ASSERT_EQ(curl.url_set(url.get(), CURLUPART_URL, "https://Example.org:8443/a?b=1", 0),
              CURLUE_OK);
    EXPECT_EQ(url_part(url.get(), CURLUPART_HOST), "Example.org");
    EXPECT_EQ(url_part(url.get(), CURLUPART_QUERY), "b=1");
    EXPECT_EQ(url_part(url.get(), CURLUPART_PORT), "8443");
    EXPECT_EQ(url_part(url.get(), CURLUPART_FRAGMENT), std::nullopt);
    // A second call must hand out the same table, not load another.
    EXPECT_EQ(&curl_api(), &curl);
}

}  // namespace
}  // namespace mrv
