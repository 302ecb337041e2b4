#include "platform/error_stream.h"

#include <fcntl.h>
#include <unistd.h>

namespace mrv {

bool has_error_stream() noexcept {
    // A parent may have closed it; writes would then go to whatever file takes descriptor 2.
    return ::fcntl(STDERR_FILENO, F_GETFD) != -1;
}

}  // namespace mrv
