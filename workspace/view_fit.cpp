#include "workspace/view_fit.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace zorv {

size drawn_size(size picture, size client)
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
        size e{cw, height_for(cw)};
        return e.height > ch ? size{width_for(ch), ch} : e;
    }
    size e{width_for(ch), ch};
    return e.width > cw ? size{cw, height_for(cw)} : e;
}

namespace {

bool natural_size(int picture_size, int drawn_size) { return drawn_size <= 0 || drawn_size == picture_size; }

// ⌊a·b/c⌋ for c > 0, within int's range.
int floor_of_scaled(int a, int b, int c)
{
    const std::int64_t product = std::int64_t{a} * b;
    std::int64_t q = product / c;
    if (product % c != 0 && product < 0) --q;
    return static_cast<int>(
        std::clamp<std::int64_t>(q, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

int picture_position(int position, int picture_size, int drawn_size)
{
    if (natural_size(picture_size, drawn_size)) return position;
    // Pixel p of the picture covers the drawn positions from p·d/s up to
    // (p+1)·d/s, so the pixel under position x is ⌊x·s/d⌋.
    return floor_of_scaled(position, picture_size, drawn_size);
}

int drawn_position(int position, int picture_size, int drawn_size)
{
    if (natural_size(picture_size, drawn_size) || picture_size <= 0) return position;
    return floor_of_scaled(position, drawn_size, picture_size);
}

bool within_screen_reach(std::int64_t position, std::int64_t edge, int tolerance, int picture_size, int drawn_size)
{
    const std::int64_t distance = position > edge ? position - edge : edge - position;
    if (natural_size(picture_size, drawn_size)) return distance < tolerance;
    // distance·d < t·s, for whole numbers the same as distance ≤ ⌊(t·s − 1)/d⌋,
    // which cannot overflow.
    const std::int64_t reach = std::int64_t{tolerance} * picture_size;
    return reach > 0 && distance <= (reach - 1) / drawn_size;
}

}  // namespace zorv
