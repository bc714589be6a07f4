#pragma once
// Small pictures to judge a result by eye: a thumbnail, crops at 1:1, and the
// misregistration left at each tile drawn over a thumbnail. Always 8-bit RGB
// PNG without metadata: 16-bit samples as v * 255 / 65535, float samples
// stretched from their least value to their 99.8th percentile. Written as
// outputs are, complete and synced before they replace a file (the folder is
// left for the caller to sync once, core/posix_file.h); failures name the file.
//
// Coordinates: the picture's pixels, (0, 0) its top-left corner, x to the
// right, y down.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "planes/channel_planes.h"

namespace zorv::imageio {

using rgb8 = std::array<std::uint8_t, 3>;

// A tile's residual: a dot where the tile lies, and an arrow from it along
// the shift left (right and down positive), drawn `magnify` times its length.
struct residual_mark {
    double x = 0, y = 0;    // picture pixels
    double dx = 0, dy = 0;  // pixels of shift
    rgb8 dot{}, arrow{};
};

struct residual_drawing {
    std::vector<residual_mark> marks;
    double magnify = 1;     // thumbnail pixels drawn per pixel of shift
    double bar_shift = 1;   // the shift the scale bar stands for, pixels
    std::string bar_label;  // its text ("1 px")
    std::string legend;     // one line under the bar
};

// A thumbnail with the marks over it (positions scaled with it), and under
// it a strip with the scale bar and the legend.
struct residual_map {
    std::string path;
    residual_drawing drawing;
};

// The factor a picture of `dims` is reduced by to a longer side of at most
// `long_side` pixels (1: not reduced).
[[nodiscard]] double thumbnail_scale(size dims, int long_side);

// The picture reduced so that its longer side is at most `long_side` pixels;
// with `map`, the residual map too, on the same reduction.
void write_thumbnail(const std::string& path, const composed_planes& picture, int long_side,
                     const residual_map* map = nullptr);

// The picture at 1:1.
void write_full_size(const std::string& path, const composed_planes& picture);

}  // namespace zorv::imageio
