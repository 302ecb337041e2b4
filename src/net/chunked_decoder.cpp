/*
 * Runs a state machine whose state outlives each call, so a size line, a line end or a payload may
 * be split between reads at any byte. A chunk goes through its size line, its data and the line
 * end after it; a zero size leads to the trailers instead, and their empty line ends the body.
 */
#include "net/chunked_decoder.h"

#include <algorithm>

#include "net/tcp_socket.h"
#include "util/hex.h"

namespace mrv {
namespace {

[[noreturn]] void malformed() {
    throw NetError("сервер прислал повреждённые данные (chunked)");
}

}  // namespace

std::size_t ChunkedDecoder::feed(const char* data, std::size_t n, std::size_t* consumed) {
    std::size_t payload = 0;
    std::size_t i = 0;
    while (i < n && state_ != State::Done) {
        const char c = data[i];
        switch (state_) {
            case State::Data: {
                // Payload is taken in one step up to the chunk's or the input's end: with 10 bytes
                // left and 4 given, 4 count and 6 stay for the next call. `i` has then moved
                // already, so `continue` skips the `++i` below.
                const auto take =
                    static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, n - i));
                payload += take;
                remaining_ -= take;
                i += take;
                if (remaining_ == 0) state_ = State::DataCr;
                continue;
            }
            case State::Size: {
                const int v = hex_digit_value(c);
                if (v >= 0) {
                    // Fifteen hex digits fill at most 60 bits, so `remaining_` cannot overflow;
                    // leading zeros count towards the limit. "1A" gives 1, then 1 * 16 + 10 = 26.
                    if (++size_digits_ > 15) malformed();
                    remaining_ = remaining_ * 16 + static_cast<unsigned>(v);
                } else if (size_digits_ == 0) {
                    malformed();
                } else if (c == ';' || c == ' ' || c == '\t') {
                    state_ = State::Extension;
                } else if (c == '\r') {
                    state_ = State::SizeLf;
                } else {
                    malformed();
                }
                break;
            }
            case State::Extension:
                if (c == '\r') state_ = State::SizeLf;
                break;
            case State::SizeLf:
                if (c != '\n') malformed();
                size_digits_ = 0;
                state_ = remaining_ == 0 ? State::TrailerStart : State::Data;
                break;
            case State::DataCr:
                if (c != '\r') malformed();
                state_ = State::DataLf;
                break;
            case State::DataLf:
                if (c != '\n') malformed();
                // `remaining_` is 0 again by now, which the digits of the next size rely on.
                state_ = State::Size;
                break;
            case State::TrailerStart:
                state_ = c == '\r' ? State::TrailerLf : State::TrailerLine;
                break;
            case State::TrailerLine:
                if (c == '\n') state_ = State::TrailerStart;
                break;
            case State::TrailerLf:
                if (c != '\n') malformed();
                state_ = State::Done;
                break;
            case State::Done:
                break;
        }
        ++i;
    }
    if (consumed != nullptr) *consumed = i;
    return payload;
}

}  // namespace mrv
