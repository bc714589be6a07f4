#pragma once
// Tile shifts: how far each small square of the reference's usable area
// lies from where a map says the channel shows it, measured to a fraction of
// a pixel by normalised correlation of gradient magnitudes.
//
// Coordinates: frame pixels (the reference's for a tile's centre, the
// channel's for where it is found) unless a name says "level".

#include <functional>
#include <optional>
#include <vector>

#include "register/models.h"
#include "register/prepare.h"

namespace zorv::reg {

// Whether a frame point lies in a frame's usable area.
using usable_test = std::function<bool(point_d)>;

struct tile_request {
    level_view reference, channel;
    usable_test reference_usable, channel_usable;
    std::function<point_d(point_d)> map;  // reference frame point -> channel frame point
    int tile = 32;                        // level pixels across
    int reach = 4;                        // level pixels searched each way around the map's prediction
    int across = 10;                      // tiles per row and column
    bool spaced = false;                  // fewer tiles where they would lie closer than half their size
    size frame;                           // the frames' size
};

struct tile_shift {
    point_d centre;  // the tile's centre in the reference's frame
    point_d found;   // where the channel shows it, in the channel's frame
    point_d left;    // found - map(centre), in the channel's frame pixels
    double correlation = 0;
};

struct tile_survey {
    std::vector<tile_shift> shifts;  // the tiles measured with confidence
    int tried = 0;                   // tiles on the usable area
};

[[nodiscard]] tile_survey survey_tiles(const tile_request& q);

// A tile whose peak correlation falls below this says nothing sure. Heavy
// grain lowers the peak of tiles that still place well (a tenth of a pixel at
// the median): at 0.4 instead of 0.5, the study's plates with every defect keep
// more of them to follow a warp or a large rotation with, and on six drawings
// it was judged on, not tuned on, its gross failures fell from 17 to 9.
constexpr double least_correlation = 0.4;

// A tile whose peak correlation reaches this is a sharp match: its records
// look alike there, and its shift is as precise as the level allows.
constexpr double sharp_correlation = 0.8;

[[nodiscard]] std::vector<point_pair> pairs_of(const tile_survey& s);

// Catmull-Rom (Keys, a = -0.5) interpolation at a level point, the nearest
// edge samples standing in beyond the edge.
[[nodiscard]] float cubic_at(const level_view& level, double x, double y);

}  // namespace zorv::reg
