#pragma once
// The plate study: plates made here with a transform planted in each record
// and the defects real scans have, and how far a registration lands from the
// planted truth.
//
// Coordinate systems (as in register/registration.h):
// - scene / reference frame pixels: the green record's own frame, (0, 0) the
//   centre of its top-left pixel, x to the right, y down. The scene is a
//   function of these coordinates, defined beyond the frame as well.
// - a channel's frame pixels: that channel's plane, same convention.
// The planted truth of channel c maps reference frame pixels to c's frame
// pixels: the scene content the green frame shows at q is shown by channel c's
// frame at truth(c, q). Green's own truth is the identity.

#include <cstdint>
#include <string>
#include <vector>

#include "core/channel.h"
#include "core/geometry.h"
#include "planes/plane.h"
#include "register/registration.h"

namespace zorv::study {

using reg::point_d;

// How the three records of the scene differ.
struct scene_options {
    std::uint64_t seed = 1;
    bool identical_records = false;  // all three records one mix (for checks of the geometry alone)
    bool texture = true;             // the fine texture and the 1/f detail; off: gradients and shapes only
    bool invert_red = false;         // red's contrast inverted over a large smooth region
    bool blue_only_object = false;   // a large object strongly present in the blue record only
    bool blown_patch = false;        // a region so bright that every record clips flat at 1
};

// The planted map of one channel, reference frame pixels -> the channel's
// frame pixels:  truth(q) = centre + A (q - centre) + shift + warp(q),
// A = rotation(rotation_deg) * (1 + scale) * [[1, shear], [0, 1]], centre the
// frame's centre. warp is a smooth low-order field of at most warp_px pixels:
// the sum of two waves per axis, each under 3/4 of a cycle across the frame.
struct planted_transform {
    point_d shift;            // pixels
    double rotation_deg = 0;  // clockwise on the screen (y down), about the frame's centre
    double scale = 0;         // relative: 0.01 is 1 %
    double shear = 0;         // x gains shear * y
    double warp_px = 0;       // the field's largest displacement, pixels
    std::uint64_t warp_seed = 0;
};

// What the scanning and the years did to each frame, applied in the frame's
// own pixels (not moved with the content, except the blown patch which is in
// the scene). Lengths are fractions of the frame's width.
struct defect_set {
    per_channel<double> gain{{1, 1, 1}};   // the frame's values times gain ...
    per_channel<double> gamma{{1, 1, 1}};  // ... after raising to gamma
    double vignetting = 0;                 // corners this much darker (0.3: 30 %), each frame its own centre
    double border = 0;                     // the widest border; each side of each frame its own width
    bool bright_border = false;            // borders clear (bright) instead of dark
    double grain = 0;                      // film grain's standard deviation, 0..1 units
    double dust = 0;                       // dark specks per million pixels, each frame its own
    bool scratch = false;                  // one line along the whole plate: the same place in every frame
    double hot_pixels = 0;                 // isolated pixels at full scale per million pixels, each frame its own
    bool jpeg_q75 = false;                 // 8 bits with 8x8 DCT blocks quantised as a quality 75 JPEG
    int bits = 16;                         // the samples' depth (16 or 8); 0: left as floats
};

struct planted_case {
    size frame{600, 600};
    scene_options scene;
    per_channel<planted_transform> truth;  // green's is ignored: the identity
    defect_set defects;
};

// The planted map of `c`: reference frame pixels -> c's frame pixels.
[[nodiscard]] point_d truth_at(const planted_case& planted, channel c, point_d reference);

struct study_plate {
    per_channel<plane<float>> frames;  // values 0..1
    planted_case planted;              // the truth: planted.truth per channel, read through truth()
    [[nodiscard]] point_d truth(channel c, point_d reference) const { return truth_at(planted, c, reference); }
};

// Its inverse: c's frame pixels -> reference frame pixels (iterated; exact to 1e-9 px).
[[nodiscard]] point_d truth_inverse(const planted_case& planted, channel c, point_d frame);

// The scene's record `c` over `area` (reference frame pixels) for a frame of
// `frame` pixels, values 0..1 before any defect (the blown patch above 1: it
// clips when the frame is made). The same point of the scene has the same
// value whatever the area.
[[nodiscard]] plane<float> render_scene(const scene_options& scene, size frame, channel c, const rect& area);
// A photograph: the green record of the scene of `seed`, `dims` pixels.
[[nodiscard]] plane<float> make_photograph(std::uint64_t seed, size dims);

// The three frames: each channel's frame sampled from the scene through its
// planted map (cubic), then the defects.
[[nodiscard]] study_plate make_case(const planted_case& planted);

// Frames no registration should trust.
enum class unusable { blank, noise, unrelated };
[[nodiscard]] study_plate make_unusable(unusable kind, size frame, std::uint64_t seed);

// Where an output lands, in pixels, against the planted truth. For output
// pixels p on a 9 x 9 grid over the registration's output area (its four
// corners and its centre among them), q = transform[green](p) is the green
// frame point shown; channel c should show there its frame at truth(c, q), and
// the error is |transform[c](p) - truth(c, q)|, the largest over blue and red.
// (With another reference channel, q is that channel's point taken back to
// green's frame through its truth, and the other two channels are measured.)
// at_tiles_p95: the 95th percentile of the same error at the tiles the
// residual was measured on (each channel's, the larger), which the residual
// the engine reports should come near.
struct case_error {
    double centre = 0, corner_max = 0, max_over_grid = 0;
    double at_tiles_p95 = 0;
    per_channel<double> channel_max{};  // each channel's own max_over_grid (0 for the reference)
};
[[nodiscard]] case_error measure(const study_plate& plate, const reg::registration& r);

// A channel's transform evaluated as registration.h documents it: the affine
// map plus the field's bilinear value (nodes clamped beyond the grid). The
// study evaluates it itself, so that the engine's own evaluation is checked too.
[[nodiscard]] point_d evaluate(const reg::channel_transform& t, point_d output);

// The named cases. Tuning cases are for adjusting the engine; judging cases
// only for measuring it. Unusable plates have no planted truth: a registration
// of one should come back suspect.
struct named_case {
    std::string name;
    bool tuning = false;
    planted_case planted;
    std::string axes;  // what the case varies, in words
};
struct named_unusable {
    std::string name;
    unusable kind;
    std::uint64_t seed;
};
inline constexpr int bench_frame_px = 3000;
inline constexpr int small_frame_px = 600;
[[nodiscard]] std::vector<named_case> study_cases(int frame_px);
// The case drawn afresh: its scene, defects and warp from seeds N further on,
// the same transforms.
[[nodiscard]] named_case reseeded(named_case c, std::uint64_t n);
[[nodiscard]] std::vector<named_unusable> unusable_cases();

// The planted transform in words, e.g. "shift +12.3,-4.0 px, rot 0.50 deg".
[[nodiscard]] std::string describe(const planted_case& planted);

}  // namespace zorv::study
