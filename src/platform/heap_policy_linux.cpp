#include "platform/heap_policy.h"

#include <malloc.h>

namespace mrv {
namespace {

constexpr int LARGE_BLOCK = 1024 * 1024;

}  // namespace

void return_large_blocks_on_free() {
    // glibc maps blocks above the threshold on their own and unmaps them when they are freed. Left
    // to itself it raises the threshold to the size of each such block freed, so that the next
    // buffers of that size come from the thread's arena and stay there; a set threshold stays.
    mallopt(M_MMAP_THRESHOLD, LARGE_BLOCK);
}

void return_free_heap() {
    malloc_trim(0);
}

}  // namespace mrv
