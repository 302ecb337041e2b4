#include "platform/heap_policy.h"

#include <malloc.h>

namespace mrv {

// The Windows heap already hands blocks this large to the system on their own and frees them
// with the block.
void return_large_blocks_on_free() {}

// The C runtime's heap decommits what it can of its free space.
void return_free_heap() {
    _heapmin();
}

}  // namespace mrv
