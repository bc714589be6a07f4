#pragma once
// Searches allocate and free tens of megabytes each time. By default the C
// library hands large freed blocks back to the system at once, and every new
// search then pays a page fault per 4 KiB it touches: on a virtual machine more
// than the search's arithmetic. Programs call this first thing to keep freed
// memory for reuse instead.

namespace zorv {

void keep_freed_memory_for_reuse();

}  // namespace zorv
