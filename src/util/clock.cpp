#include "util/clock.h"

#include <chrono>

namespace mrv {

std::int64_t now_ts() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace mrv
