#include "planes/stretch.h"

#include <algorithm>

namespace zorv {

search_levels::search_levels(const sample_plane& plane, int bits) : plane_(&plane)
{
    if (bits <= 8) {
        level_.resize(256);
        for (int v = 0; v < 256; ++v) level_[std::size_t(v)] = static_cast<std::uint8_t>(v);
        return;
    }
    std::uint16_t least = 65535, greatest = 0;
    for (const std::uint16_t v : plane.samples) least = std::min(least, v), greatest = std::max(greatest, v);
    low_ = std::min(least, greatest);
    const std::uint32_t range = greatest > least ? greatest - least : 0;
    // One division per level, not per sample.
    level_.assign(range + 1, 0);
    for (std::uint32_t v = 0; range > 0 && v <= range; ++v)
        level_[v] = static_cast<std::uint8_t>((v * 510u + range) / (2 * range));
}

value_plane search_levels::values_in(const rect& area) const
{
    const sample_plane part = crop(*plane_, area);
    value_plane out{part.dims.width, part.dims.height, std::vector<std::int16_t>(part.samples.size()), 255};
    std::transform(part.samples.begin(), part.samples.end(), out.values.begin(),
                   [&](std::uint16_t v) { return level_[std::size_t(v - low_)]; });
    return out;
}

}  // namespace zorv
