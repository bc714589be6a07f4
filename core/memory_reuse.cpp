#include "core/memory_reuse.h"

#include <malloc.h>

namespace zorv {

void keep_freed_memory_for_reuse()
{
    // Blocks up to 32 MiB (the largest the library allows) come from its
    // heaps, which give back no more than what lies beyond 256 MiB free.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

}  // namespace zorv
