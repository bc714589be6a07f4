#pragma once
// Small pictures for kernel tests: every pixel distinct, so a byte taken from
// the wrong place shows.

#include "platform/picture.h"

namespace zorv::test {

inline bgr distinct_pixel(int x, int y)
{
    return {static_cast<std::uint8_t>(x * 7 + y * 3), static_cast<std::uint8_t>(x * 5 + y * 11 + 1),
            static_cast<std::uint8_t>(x * 13 + y * 17 + 2)};
}

inline picture distinct_picture(int width, int height)
{
    picture p(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p.set_pixel(x, y, distinct_pixel(x, y));
    return p;
}

}  // namespace zorv::test
