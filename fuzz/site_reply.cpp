// How a response of the site becomes the reply pair that every caller reads: any status, any
// body. Input: the status on the first line, the body as the rest.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "site/api_client.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using mrv::fuzz::require;
    const auto in = mrv::fuzz::fields(data, size, 2);
    long status = 0;
    std::from_chars(in[0].data(), in[0].data() + in[0].size(), status);
    const std::string& body = in[1];

    const mrv::ApiReply reply = mrv::reply_of(status, body);
    require(reply.status == static_cast<int>(status), "the status as it came");
    require(reply.object.is_object(), "the reply is an object");
    // Replies are logged, shown and stored as JSON text.
    require(mrv::fuzz::writes_as_json(reply.object), "the reply writes as JSON");
    if (mrv::Json::accept(body)) return 0;
    const auto error = reply.object.find("error");
    require(reply.object.size() == 1 && error != reply.object.end() && error->is_string(),
            "a body that is not JSON becomes an error text");
    const std::string& text = error->get_ref<const std::string&>();
    require(!text.empty() && mrv::fuzz::characters(text) <= 300,
            "the error text is short and not empty");
    return 0;
}
