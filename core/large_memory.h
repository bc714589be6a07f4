#pragma once
// Memory for whole pictures. Fresh memory costs a page fault per 4 KiB the
// first time it is touched, and on a virtual machine a 16-bit plate's buffers
// cost more in faults than all the work done on them. Blocks of 4 MiB and more
// are therefore asked of the system in 2 MiB pages where it grants them on
// request (transparent huge pages in "madvise" mode; in "always" mode it does
// so anyway, in "never" mode nothing changes): one fault per 2 MiB.

#include <cstddef>
#include <new>

namespace zorv {

inline constexpr std::size_t large_block = std::size_t{4} << 20;

// Blocks below large_block come from the usual heap.
[[nodiscard]] void* allocate_large(std::size_t bytes);
void release_large(void* p, std::size_t bytes) noexcept;

// For the vectors that hold pictures.
template <class T>
struct large_allocator {
    using value_type = T;
    large_allocator() = default;
    template <class U>
    explicit large_allocator(const large_allocator<U>&) noexcept
    {}
    [[nodiscard]] T* allocate(std::size_t n)
    {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(allocate_large(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { release_large(p, n * sizeof(T)); }
    template <class U>
    friend bool operator==(const large_allocator&, const large_allocator<U>&) noexcept
    {
        return true;
    }
};

}  // namespace zorv
