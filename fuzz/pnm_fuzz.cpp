// Any bytes as a grey or colour map: read whole, refused with its reason, or
// left to Qt; never undefined behaviour, and never more samples than the
// header promised and the file holds.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "imageio/pnm.h"
#include "core/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const auto map = zorv::cli::read_deep_pnm(std::span(data, size));
        if (map && map->samples.size() !=
                       std::size_t(map->dims.width) * std::size_t(map->dims.height) * std::size_t(map->channels))
            std::abort();
        if (map && map->samples.size() > size) std::abort();
    } catch (const zorv::error&) {}
    return 0;
}
