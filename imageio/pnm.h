#pragma once
// Netpbm grey and colour maps (PGM, PPM) with more than 8 bits a sample:
// Qt's reader brings them down to 8 bits, so they are read here at full
// depth. Maps of 8 bits or less are left to Qt.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/geometry.h"

namespace zorv::imageio {

struct deep_pnm {
    size dims;
    int channels = 1;                    // 1 grey, 3 red, green, blue
    std::vector<std::uint16_t> samples;  // pixel by pixel, row by row; scaled so that maxval is 65535
};

// Nothing when `file` is not a P2, P3, P5 or P6 map whose maxval is above
// 255. Fails ("a damaged PGM/PPM file: ...") when such a header is malformed
// or followed by too few samples, or a sample exceeds maxval. Nothing is
// allocated before the file is known to hold every sample.
[[nodiscard]] std::optional<deep_pnm> read_deep_pnm(std::span<const std::uint8_t> file);

}  // namespace zorv::imageio
