// The decoder of chunked bodies on raw bytes from a test server. A read can end anywhere in the
// framing, so the bytes fed one at a time must come out exactly as the same bytes fed at once.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "net/chunked_decoder.h"
#include "net/tcp_socket.h"

namespace {

using mrv::fuzz::require;

struct Outcome {
    std::size_t payload = 0;
    std::size_t consumed = 0;
    bool done = false;
    bool malformed = false;
};

// Feeds `size` bytes in pieces of `piece` bytes (the last one shorter) until the body ends.
Outcome decode(const char* data, std::size_t size, std::size_t piece) {
    mrv::ChunkedDecoder decoder;
    Outcome out;
    try {
        for (std::size_t at = 0; at < size && !decoder.done(); at += piece) {
            const std::size_t n = std::min(piece, size - at);
            std::size_t consumed = 0;
            const std::size_t payload = decoder.feed(data + at, n, &consumed);
            require(payload <= consumed && consumed <= n, "payload within the bytes consumed");
            require(consumed == n || decoder.done(), "only the body's end stops consuming");
            out.payload += payload;
            out.consumed += consumed;
        }
    } catch (const mrv::NetError&) {
        out.malformed = true;
    }
    out.done = decoder.done();
    if (out.done) {
        std::size_t consumed = 1;
        require(decoder.feed(data, size, &consumed) == 0 && consumed == 0,
                "nothing is consumed after the body's end");
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto* bytes = reinterpret_cast<const char*>(data);
    const Outcome whole = decode(bytes, size, size == 0 ? 1 : size);
    const Outcome single = decode(bytes, size, 1);
    require(whole.malformed == single.malformed && whole.done == single.done,
            "the same verdict in one piece and byte by byte");
    if (!whole.malformed)
        require(whole.payload == single.payload && whole.consumed == single.consumed,
                "the same payload in one piece and byte by byte");
    return 0;
}
