// Grey and colour maps of more than 8 bits, read at full depth; anything else
// left to Qt; damaged maps refused before anything is allocated.

#include "imageio/pnm.h"

#include <gtest/gtest.h>

#include <string>

#include "kernel_support.h"

namespace zorv::cli {
namespace {

// The span borrows the string's bytes, so the string must outlive it; a temporary made in the call
// lasts until the full expression ends.
std::span<const std::uint8_t> bytes_of(const std::string& s)
{
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(pnm, deep_maps_are_read_at_full_depth_with_maxval_as_white)
{
    // Binary maps with zero bytes need the explicit length, here 17, since a string built from a
    // bare literal stops at the first zero.
    const struct {
        std::string file;
        size dims;
        int channels;
        // Samples are scaled by 65535 / maxval and rounded to nearest: 2048 of 4095 gives
        // 32775.502, so 32776, and 128 of 256 gives 32767.5, so 32768. Binary samples are high
        // byte first.
        std::vector<std::uint16_t> samples;
    } cases[] = {
        {std::string("P5 2 1 65535\n\x01\x02\xff\xff", 17), {2, 1}, 1, {0x0102, 65535}},
        {"P2\n# a comment\n2 1\n1023\n0 1023\n", {2, 1}, 1, {0, 65535}},
        {"P3 1 2 4095 0 4095 2048\n1 2 3", {1, 2}, 3, {0, 65535, 32776, 16, 32, 48}},
        {std::string("P6\t1 1\r256\n\x00\x80\x01\x00\x00\x00", 17), {1, 1}, 3, {32768, 65535, 0}},
    };
    for (const auto& c : cases) {
        const std::optional<deep_pnm> map = read_deep_pnm(bytes_of(c.file));
        // Stops the test here, because the checks below dereference the optional.
        ASSERT_TRUE(map) << c.file;
        EXPECT_EQ(map->dims, c.dims) << c.file;
        EXPECT_EQ(map->channels, c.channels) << c.file;
        EXPECT_EQ(map->samples, c.samples) << c.file;
    }
}

TEST(pnm, maps_of_8_bits_and_other_files_are_left_to_qt)
{
    // Declining means an empty optional, not an exception.
    for (const char* file : {"P5 2 1 255\nab", "P2 1 1 1\n1", "P4 1 1\n\x80", "P7 WIDTH 1", "P5x", "GIF89a", "P", ""})
        EXPECT_FALSE(read_deep_pnm(bytes_of(file))) << file;
}

TEST(pnm, damaged_deep_maps_are_refused)
{
    // The first map needs 2 x 2 x 2 = 8 sample bytes and has 2.
    const struct {
        std::string file;
        const char* why;
    } cases[] = {
        {"P5 2 2 65535\n\x01\x02", "cut short"},
        {"P5 100000 100000 65535\n\x01\x02", "cut short"},  // nothing that size is allocated
        {"P2 2 1 1000\n5 1001\n", "a sample above maxval"},
        {"P2 2 1 1000\n5 x\n", "no sample"},
        {"P5 0 1 65535\n", "no pixels"},
        {"P5 2 1 70000\n", "maxval too large"},
        {"P5 2\n", "no height"},
        {"P5 2 1 65535", "no blank after maxval"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(test::failure_of([&] { (void)read_deep_pnm(bytes_of(c.file)); }),
                  std::string("a damaged PGM/PPM file: ") + c.why)
            << c.file;
}

}  // namespace
}  // namespace zorv::cli
