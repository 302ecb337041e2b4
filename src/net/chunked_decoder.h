#pragma once
// Counts the payload bytes of a chunked HTTP body as raw bytes stream past, without copying them:
// the engine only needs to know how much data arrived, not the data.

#include <cstddef>
#include <cstdint>

namespace mrv {

class ChunkedDecoder {
public:
    // Consumes up to `n` raw bytes and returns how many of them were payload. Stops consuming at
    // the end of the body; `consumed` (when given) tells how far it got. Throws NetError on bytes
    // that do not follow the chunked framing.
    std::size_t feed(const char* data, std::size_t n, std::size_t* consumed = nullptr);
    bool done() const { return state_ == State::Done; }

private:
    enum class State {
        Size,
        Extension,
        SizeLf,
        Data,
        DataCr,
        DataLf,
        TrailerStart,
        TrailerLine,
        TrailerLf,
        Done
    };
    State state_ = State::Size;
    std::uint64_t remaining_ = 0;
    int size_digits_ = 0;
};

}  // namespace mrv
