#pragma once
// One output row of the composition. Output byte p belongs to channel p % 3
// and takes byte p of that channel's source row, so a row is three unaligned
// source rows interleaved byte by byte with a fixed period of three.
//
// `from[c]` points at the source pixel that lands on the row's first output
// pixel for channel c (0 blue, 1 green, 2 red); `n_bytes` is a whole number of
// pixels. Every version reads only bytes p < n_bytes of each source row and
// writes exactly the n_bytes of `out`.

#include <cstddef>
#include <cstdint>

#include "core/cpu.h"

namespace zorv {

using row_sources = const std::uint8_t* const[3];

void compose_row_scalar(std::uint8_t* out, row_sources from, std::size_t n_bytes);
void compose_row_sse2(std::uint8_t* out, row_sources from, std::size_t n_bytes);
void compose_row_avx2(std::uint8_t* out, row_sources from, std::size_t n_bytes);

// The fastest version this processor runs; a plain copy when the three
// channels come from the same place.
void compose_row(std::uint8_t* out, row_sources from, std::size_t n_bytes);

}  // namespace zorv
