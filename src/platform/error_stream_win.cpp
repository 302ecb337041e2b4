/*
 * Asks Windows for the standard error handle; null means none is attached.
 */
#include "platform/error_stream.h"

#include <windows.h>

namespace mrv {

bool has_error_stream() noexcept {
    const HANDLE stream = GetStdHandle(STD_ERROR_HANDLE);
    return stream != nullptr && stream != INVALID_HANDLE_VALUE;
}

}  // namespace mrv
