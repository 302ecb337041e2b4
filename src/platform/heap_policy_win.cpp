#include "platform/heap_policy.h"

namespace mrv {

// The Windows heap already hands blocks this large to the system on their own and frees them
// with the block.
void return_large_blocks_on_free() {}

}  // namespace mrv
