/*
 * Serves small blocks from malloc and large ones from mmap, aligned to 2 MiB. Nothing stored with
 * a block tells which kind it is: release_large decides again from the byte count, so it must be
 * given the count allocate_large got.
 */
#include "core/large_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace zorv {
namespace {

constexpr std::size_t huge_page = std::size_t{2} << 20;

std::size_t mapped_size(std::size_t bytes) { return (bytes + huge_page - 1) / huge_page * huge_page; }

}  // namespace

void* allocate_large(std::size_t bytes)
{
    if (bytes < large_block) {
        // malloc(0) may return null, which would pass for a failure here.
        if (void* p = std::malloc(bytes == 0 ? 1 : bytes)) return p;
        throw std::bad_alloc();
    }
    if (bytes > static_cast<std::size_t>(-1) / 2) throw std::bad_alloc();  // no size wraps below
    // One huge page more than needed, so that the block can start on one.
    const std::size_t size = mapped_size(bytes);
    void* mapped = ::mmap(nullptr, size + huge_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + huge_page - 1) / huge_page * huge_page;
    // For 5 MiB, size is 6 MiB and 8 MiB are mapped: a start 0.5 MiB past a boundary gives back
    // 1.5 MiB in front and 0.5 MiB behind.
    if (aligned > start) ::munmap(mapped, aligned - start);
    if (const std::size_t tail = start + size + huge_page - (aligned + size)) {
        ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    }
    ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);  // a request: refused, small pages serve
    return reinterpret_cast<void*>(aligned);
}

void release_large(void* p, std::size_t bytes) noexcept
{
    if (!p) return;
    if (bytes < large_block)
        std::free(p);
    else
        ::munmap(p, mapped_size(bytes));
}

}  // namespace zorv
