// Memory for whole pictures: large blocks on 2 MiB boundaries, small ones from
// the heap, every byte writable and given back.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/large_memory.h"

namespace zorv {
namespace {

TEST(large_memory, blocks_of_every_size_are_whole_and_large_ones_start_on_a_2_mib_page)
{
    for (const std::size_t bytes :
         {std::size_t{1}, large_block - 1, large_block, large_block + 12345, 3 * large_block}) {
        auto* p = static_cast<unsigned char*>(allocate_large(bytes));
        ASSERT_NE(p, nullptr);
        std::memset(p, 0xA5, bytes);
        EXPECT_EQ(p[0] + p[bytes - 1], 2 * 0xA5);
        if (bytes >= large_block) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % (std::size_t{2} << 20), 0u) << bytes;
        }
        release_large(p, bytes);
    }
    std::vector<std::uint16_t, large_allocator<std::uint16_t>> samples(large_block, 7);
    samples.resize(3 * large_block, 9);
    EXPECT_EQ(samples.front() + samples.back(), 16);
}

}  // namespace
}  // namespace zorv
