// Each channel resampled once onto the output's pixels.

#include <cmath>

#include "core/parallel.h"
#include "register/registration.h"
#include "register/tiles.h"

namespace zorv::reg {
namespace {

// A whole-pixel translation reads samples as they are: no interpolation.
bool whole_pixel_shift(const channel_transform& t)
{
    const auto& m = t.global.m;
    return !t.field && m[0] == 1 && m[1] == 0 && m[3] == 0 && m[4] == 1 && m[2] == std::round(m[2]) &&
           m[5] == std::round(m[5]);
}

plane<float> resample_one(const plane<float>& frame, const channel_transform& t, size out_size)
{
    plane<float> out(out_size);
    if (whole_pixel_shift(t)) {
        const int dx = int(t.global.m[2]), dy = int(t.global.m[5]);
        for (int y = 0; y < out_size.height; ++y)
            for (int x = 0; x < out_size.width; ++x) {
                const int sx = std::clamp(x + dx, 0, frame.dims.width - 1),
                          sy = std::clamp(y + dy, 0, frame.dims.height - 1);
                out.row(y)[x] = frame.row(sy)[sx];
            }
        return out;
    }
    for (int y = 0; y < out_size.height; ++y) {
        float* to = out.row(y);
        for (int x = 0; x < out_size.width; ++x) {
            const point_d p = t({double(x), double(y)});
            to[x] = cubic_at(frame, p.x, p.y);
        }
    }
    return out;
}

}  // namespace

per_channel<plane<float>> resample(const per_channel<plane<float>>& frames, const registration& r)
{
    const size out_size{r.output_area.width(), r.output_area.height()};
    per_channel<plane<float>> out;
    const auto [first, second] = side_by_side(
        [&] {
            out[channel::red] = resample_one(frames[channel::red], r.transform[channel::red], out_size);
            return 0;
        },
        [&] {
            for (const channel c : {channel::green, channel::blue})
                out[c] = resample_one(frames[c], r.transform[c], out_size);
            return 0;
        });
    (void)first, (void)second;
    return out;
}

}  // namespace zorv::reg
