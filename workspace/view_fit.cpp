#include "workspace/view_fit.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace zorv {

extent drawn_size(extent picture, extent client)
{
    const int cw = std::max(client.width, 0);
    const int ch = std::max(client.height, 0);
    const int w = picture.width;
    const int h = picture.height;
    if (w <= cw && h <= ch) return picture;
    if (w <= 0 || h <= 0) return {};

    const long double a = static_cast<long double>(w) / h;
    const auto height_for = [&](int width) { return static_cast<int>(width / a); };
    const auto width_for = [&](int height) { return static_cast<int>(height * a); };
    if (w > h) {
        extent e{cw, height_for(cw)};
        return e.height > ch ? extent{width_for(ch), ch} : e;
    }
    extent e{width_for(ch), ch};
    return e.width > cw ? extent{cw, height_for(cw)} : e;
}

int picture_position(int position, int picture_size, int drawn_size)
{
    if (drawn_size <= 0 || drawn_size == picture_size) return position;
    // Pixel p of the picture covers the drawn positions from p·d/s up to
    // (p+1)·d/s, so the pixel under position x is ⌊x·s/d⌋.
    const std::int64_t product = std::int64_t{position} * picture_size;
    std::int64_t p = product / drawn_size;
    if (product % drawn_size != 0 && product < 0) --p;
    return static_cast<int>(std::clamp<std::int64_t>(p, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace zorv
