/*
 * Cuts a plate into three full-width frames of equal height: 3001 rows give frames starting at
 * rows 0, 1000 and 2000, and row 3000 belongs to none.
 */
#include "planes/plate.h"

#include <string>

#include "core/errors.h"

namespace zorv {

per_channel<rect> plate_frames(size plate, const std::array<channel, 3>& order)
{
    const int frame_height = plate.height / 3;
    if (frame_height < 1 || plate.width < 1)
        fail("a plate of " + std::to_string(plate.width) + "x" + std::to_string(plate.height) +
             " pixels is too small to cut into three frames");
    per_channel<rect> frames;
    for (int k = 0; k < 3; ++k)
        frames[order[std::size_t(k)]] = {0, k * frame_height, plate.width, (k + 1) * frame_height};
    return frames;
}

}  // namespace zorv
