#include "workspace/view_fit.h"

#include <algorithm>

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

}  // namespace zorv
