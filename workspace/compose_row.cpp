/*
 * Builds an output row by taking each byte from one of three source rows, chosen by the byte's
 * position modulo 3. Masks computed at compile time drive the 16-byte and 32-byte vector loops,
 * which advance by whole three-vector periods so that they stop on a pixel boundary. The AVX2
 * version hands its remainder to the SSE2 one, which finishes pixel by pixel.
 */
#include "workspace/compose_row.h"

#include <immintrin.h>

#include <cstring>

namespace zorv {
namespace {

// For a vector of W bytes, W mod 3 != 0, so the channel pattern repeats every
// three vectors: lane_masks<W>::of[k][c] selects channel c's bytes in vector k
// of that period.
template <int W>
struct lane_masks {
    // The alignment serves the aligned loads in mask16 and mask32: rows of W bytes keep each
    // of[k][c] on a W-byte boundary.
    alignas(32) std::uint8_t of[3][3][W];
    constexpr lane_masks() : of{}
    {
        // With W = 16, vector 1 starts at byte 16 and 16 % 3 = 1, so its first byte is green; with
        // W = 32 it starts at 32 % 3 = 2, red.
        for (int k = 0; k < 3; ++k)
            for (int c = 0; c < 3; ++c)
                for (int j = 0; j < W; ++j) of[k][c][j] = (W * k + j) % 3 == c ? 0xFF : 0x00;
    }
};

constexpr lane_masks<16> masks16;
constexpr lane_masks<32> masks32;

// The bytes from `done` on, pixel by pixel.
void finish_row(std::uint8_t* out, row_sources from, std::size_t done, std::size_t n_bytes)
{
    // Both `done` and n_bytes must be multiples of 3: a step always writes three bytes, blue
    // first.
    for (std::size_t p = done; p < n_bytes; p += 3) {
        out[p] = from[0][p];
        out[p + 1] = from[1][p + 1];
        out[p + 2] = from[2][p + 2];
    }
}

}  // namespace

void compose_row_scalar(std::uint8_t* out, row_sources from, std::size_t n_bytes) { finish_row(out, from, 0, n_bytes); }

namespace {

inline __m128i load16(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

inline __m128i mask16(int k, int c) { return _mm_load_si128(reinterpret_cast<const __m128i*>(masks16.of[k][c])); }

// One 16-byte vector of the output: each source's bytes kept by its mask.
inline void mix16(std::uint8_t* out, row_sources from, std::size_t at, __m128i blue_mask, __m128i green_mask,
                  __m128i red_mask)
{
    const __m128i v = _mm_or_si128(
        _mm_or_si128(_mm_and_si128(load16(from[0] + at), blue_mask), _mm_and_si128(load16(from[1] + at), green_mask)),
        _mm_and_si128(load16(from[2] + at), red_mask));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), v);
}

}  // namespace

void compose_row_sse2(std::uint8_t* out, row_sources from, std::size_t n_bytes)
{
    const __m128i blue0 = mask16(0, 0), blue1 = mask16(1, 0), blue2 = mask16(2, 0);
    const __m128i green0 = mask16(0, 1), green1 = mask16(1, 1), green2 = mask16(2, 1);
    const __m128i red0 = mask16(0, 2), red1 = mask16(1, 2), red2 = mask16(2, 2);
    std::size_t p = 0;
    // For n_bytes = 150 the loop stops at p = 144 and finish_row writes the last two pixels.
    for (; p + 48 <= n_bytes; p += 48) {
        mix16(out, from, p, blue0, green0, red0);
        mix16(out, from, p + 16, blue1, green1, red1);
        mix16(out, from, p + 32, blue2, green2, red2);
    }
    finish_row(out, from, p, n_bytes);
}

namespace {

__attribute__((target("avx2"))) inline __m256i load32(const std::uint8_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) inline __m256i mask32(int k, int c)
{
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(masks32.of[k][c]));
}

// One 32-byte vector of the output: blue's bytes, then green's, then red's.
__attribute__((target("avx2"))) inline void blend32(std::uint8_t* out, row_sources from, std::size_t at,
                                                    __m256i green_mask, __m256i red_mask)
{
    // blendv takes its second operand where the mask byte's top bit is set, so blue needs no mask:
    // it stays where neither green nor red is chosen.
    const __m256i v = _mm256_blendv_epi8(_mm256_blendv_epi8(load32(from[0] + at), load32(from[1] + at), green_mask),
                                         load32(from[2] + at), red_mask);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at), v);
}

}  // namespace

__attribute__((target("avx2"))) void compose_row_avx2(std::uint8_t* out, row_sources from, std::size_t n_bytes)
{
    const __m256i green0 = mask32(0, 1), green1 = mask32(1, 1), green2 = mask32(2, 1);
    const __m256i red0 = mask32(0, 2), red1 = mask32(1, 2), red2 = mask32(2, 2);
    std::size_t p = 0;
    for (; p + 96 <= n_bytes; p += 96) {
        blend32(out, from, p, green0, red0);
        blend32(out, from, p + 32, green1, red1);
        blend32(out, from, p + 64, green2, red2);
    }
    // p is a multiple of 96, hence of 3, so the shifted rows start on a blue byte again, as the
    // SSE2 masks expect.
    const std::uint8_t* const rest[3] = {from[0] + p, from[1] + p, from[2] + p};
    compose_row_sse2(out + p, rest, n_bytes - p);  // up to 95 bytes: one more 48-byte period, then pixels
}

void compose_row(std::uint8_t* out, row_sources from, std::size_t n_bytes)
{
    // With equal pointers the channel no longer matters; memcpy needs `out` not to overlap that
    // row.
    if (from[0] == from[1] && from[1] == from[2])
        std::memcpy(out, from[0], n_bytes);
    else if (cpu_has_avx2())
        compose_row_avx2(out, from, n_bytes);
    else
        compose_row_sse2(out, from, n_bytes);
}

}  // namespace zorv
