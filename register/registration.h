#pragma once
// Registration of a plate's three frames: the whole usable area, sub-pixel,
// with a model per channel (translation, similarity, affine or a smooth local
// field), and a measure of the misregistration that is left.
//
// Coordinate systems:
// - frame pixels: a channel's own plane, (0, 0) the centre of its top-left
//   pixel, x to the right, y down; all three frames are of one size.
// - output pixels: the registered picture; output pixel (x, y) shows the
//   reference channel at frame pixel (x + origin.x, y + origin.y).
// A transform maps output pixels to a channel's frame pixels: the output's
// sample of channel c at (x, y) is channel c's frame read (interpolated) at
// transform[c](x, y). Units are pixels throughout.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/channel.h"
#include "core/geometry.h"
#include "planes/plane.h"

namespace zorv::reg {

struct point_d {
    double x = 0, y = 0;
    friend bool operator==(const point_d&, const point_d&) = default;
};

// x' = m[0] x + m[1] y + m[2],  y' = m[3] x + m[4] y + m[5].
struct affine_map {
    std::array<double, 6> m{1, 0, 0, 0, 1, 0};
    [[nodiscard]] point_d operator()(point_d p) const
    {
        return {m[0] * p.x + m[1] * p.y + m[2], m[3] * p.x + m[4] * p.y + m[5]};
    }
};

// A smooth displacement added to an affine map: values on a regular grid of
// nodes (node (i, j) at output pixel origin + (i * step.x, j * step.y); the
// grid covers the frame, so its first nodes may lie left of and above the
// output), interpolated bilinearly between them and held at the outer nodes'
// values beyond them.
struct displacement_grid {
    size nodes;              // columns, rows
    point_d origin;          // the output pixel of node (0, 0)
    point_d step;            // output pixels between nodes
    std::vector<point_d> d;  // row by row

    // The four nodes around a point (indices into d) and their bilinear weights.
    struct node_weights {
        std::array<int, 4> node;
        std::array<double, 4> weight;
    };
    [[nodiscard]] node_weights weights_at(point_d output) const;
    [[nodiscard]] point_d at(point_d output) const;
};

struct channel_transform {
    affine_map global;
    std::optional<displacement_grid> field;  // for the local model only
    [[nodiscard]] point_d operator()(point_d output) const;
};

// The engine's revision, raised whenever a change makes it register, crop or
// judge a plate otherwise: a batch log's record of an output made by another
// revision (or by one before revisions were recorded) is not taken for done.
// 2: the output's crop reaches as far as every channel allows (it was cut in
// by up to three times the shift), a model too few tiles carry gives way to
// the widest they do, not to a translation, and tiles of weaker peaks count.
// 3: a level whose few sure tiles trust only a narrower model than the map's
// keeps the map (a translation on three tiles had replaced a plate's rotation).
// 4: a sharp tile that matches a second place almost as well says nothing, and
// a map a coarser level kept is refitted with its own model first.
// 5: a map that, fitted again without the tiles nearest a corner of the output,
// misses them by enough to be off by over 1.2 px at the corner is suspect.
// 6: the warp carried to the output's corners counts the one a local field shows
// on the tiles (too faintly to fit) with the one that could hide among them.
// 7: that warp and the held-out miss, each under its limit, are weighed together:
// their shares of their limits adding to over 1.7 are suspect.
// 8: a local field carried farther from its tiles than its nodes lie apart is suspect.
// 9: a field the tiles show that a global map does not follow is weighed only by how
// far it puts the map off beyond them, no longer by how far a corner lies from them
// (but under --integer, where no field is weighed against the rounded map).
inline constexpr int engine_revision = 9;

enum class model_kind { translation, similarity, affine, local };
[[nodiscard]] const char* model_name(model_kind m);
// The model of that name ("translation", "similarity", "affine", "local"); none for another text.
[[nodiscard]] std::optional<model_kind> model_named(const std::string& name);

// Pixels: the length of each tile's shift left after registration; of the
// two registered channels, the larger figure.
struct residual_figures {
    double p50 = 0, p95 = 0, max = 0;
};

// One tile's misregistration left after registering: where the tile lies
// and how far, in the channel's frame pixels, the channel shows it from where
// the registration puts it (right and down positive).
struct tile_residual {
    point_d at;    // the tile's centre, in the reference's frame pixels
    point_d left;  // the shift left, pixels
};

struct registration_options {
    channel reference = channel::green;
    std::optional<model_kind> model;  // none: the simplest model that is not significantly worse (auto)
    double max_shift = 0.15;          // the largest shift searched, as a fraction of the frame's size
    bool integer = false;             // translation only, rounded to whole pixels: no resampling
};

struct registration {
    registration_options asked;  // what it was asked for
    channel reference = channel::green;
    model_kind model = model_kind::translation;
    per_channel<channel_transform> transform;  // output pixels -> each channel's frame pixels
    rect output_area;                          // in the reference's frame pixels: the area all three channels cover
    residual_figures residual;
    int tiles_used = 0, tiles_tried = 0;
    per_channel<std::vector<tile_residual>> tiles;  // the tiles the residual was measured on (none for the reference)
    bool suspect = false;
    std::vector<std::string> why;  // why it is suspect, in words
};

// Registers the channels on their levels (any scale: each frame is normalised
// on its own robust range). Frames must share one size.
[[nodiscard]] registration register_frames(const per_channel<plane<float>>& frames,
                                           const registration_options& options);
[[nodiscard]] registration register_frames(const per_channel<plane<std::uint16_t>>& frames,
                                           const registration_options& options);

// Each channel resampled once (Catmull-Rom cubic interpolation) on the
// output's pixels; samples that fall outside their frame take the nearest
// edge sample; integer samples are rounded and kept within 0 .. `top`.
[[nodiscard]] per_channel<plane<float>> resample(const per_channel<plane<float>>& frames, const registration& r);
[[nodiscard]] per_channel<plane<std::uint16_t>> resample(const per_channel<plane<std::uint16_t>>& frames,
                                                         const registration& r, std::uint16_t top);
// The same, each frame released as soon as its channel is resampled: the
// outputs take the frames' memory instead of adding to it.
[[nodiscard]] per_channel<plane<float>> resample(per_channel<plane<float>>&& frames, const registration& r);
[[nodiscard]] per_channel<plane<std::uint16_t>> resample(per_channel<plane<std::uint16_t>>&& frames,
                                                         const registration& r, std::uint16_t top);

}  // namespace zorv::reg
