// Any bytes as a bitmap file: a picture of the size the header claims, or
// "Bitmap image is not valid"; never a crash, a leak or an overrun.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/bmp_file.h"
#include "core/errors.h"
#include "platform/picture_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        const zorv::picture p = zorv::decode_bitmap(bytes);
        const zorv::bmp_header header = zorv::check_bmp_header(bytes);
        if (!p.empty() && (p.width() != header.width || p.height() != header.height)) std::abort();
        // Written back and read again, a picture is unchanged.
        if (!p.empty() && zorv::decode_bitmap(zorv::encode_bmp24(p)) != p) std::abort();
    } catch (const zorv::error&) {}
    return 0;
}
