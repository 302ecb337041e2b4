/*
 * Copies strerror's text into a string that the caller owns.
 */
#include <cstring>

#include "platform/system_error_text.h"

namespace mrv {

std::string system_error_text(int error) {
    return std::strerror(error);
}

}  // namespace mrv
