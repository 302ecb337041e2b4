// OpenSSL's default verify paths are the system's trusted certificates here: nothing to add.

#include "net/system_roots.h"

namespace mrv {

int add_system_roots(ssl_ctx_st* /*ctx*/) {
    return 0;
}

}  // namespace mrv
