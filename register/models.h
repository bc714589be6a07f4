#pragma once
// The models a channel's registration is fitted to, from point pairs (a
// reference frame point and where the channel shows the same content, both
// in frame pixels), by least squares made robust: pairs that disagree with
// the majority (moving water, clouds, scratches) lose their weight.

#include <optional>
#include <vector>

#include "register/registration.h"

namespace zorv::reg {

struct point_pair {
    point_d from;  // in the reference's frame pixels
    point_d to;    // in the channel's frame pixels
    // A sharp match (its records alike there): where there are enough of them,
    // their residuals bound how far a pair may lie from the fit and still count.
    bool sharp = true;
};

// The local model's nodes per row and column, spread evenly over the frame.
inline constexpr int field_nodes = 7;

// A fitted map from the reference's frame pixels to a channel's: an affine
// part and, for the local model, a displacement added to it, bilinear
// between field_nodes x field_nodes nodes spread evenly over the frame (the
// grid's "output" pixels here are the reference's frame pixels). The field
// is fitted with its bending held down, and its slope a little: where no tile
// says otherwise it runs on from its neighbours, levelling off far from them,
// so it never runs off beyond the tiles as a polynomial would.
struct fitted_map {
    model_kind model = model_kind::translation;
    affine_map global;
    displacement_grid field;  // its nodes' values empty but for the local model
    point_d centre;
    double scale = 1;
    [[nodiscard]] point_d operator()(point_d p) const;
    [[nodiscard]] point_d field_at(point_d p) const;
};

// A model's degrees of freedom, as its fit and the significance tests count
// them (the local field's smoothness leaves it about 20 of its nodes' 98).
[[nodiscard]] int unknowns_of(model_kind m);

// The fewest tiles a model is trusted on (a few per parameter): its fit
// keeps at least this many.
[[nodiscard]] int least_inliers(model_kind m);

struct fit_result {
    fitted_map map;
    std::vector<bool> inlier;  // by pair
    double rms = 0;            // over the inliers, pixels
    int inliers = 0;
};

// `frame`: the frames' size, which sets the local surface's coordinates.
[[nodiscard]] std::optional<fit_result> fit_model(model_kind model, const std::vector<point_pair>& pairs, size frame);

// The map's residual length at each pair, pixels.
[[nodiscard]] std::vector<double> residuals(const fitted_map& map, const std::vector<point_pair>& pairs);

// How far a global map of `model` fitted to tiles at `centres` (reference frame
// pixels) may lie off at `at` by the tiles' own imprecision alone: the standard
// deviation of its prediction there, both coordinates together, per pixel of each
// tile coordinate's imprecision (a local field is taken at its affine part).
[[nodiscard]] double prediction_spread(model_kind model, const std::vector<point_d>& centres, point_d at, size frame);

// The deviation of the pairs (`inlier` of `pairs`) from a map, per coordinate
// and degree of freedom: sqrt(Σ r² / (2n - p)), pixels; 0 where n is too few.
[[nodiscard]] double deviation_of(const fitted_map& map, const std::vector<point_pair>& pairs,
                                  const std::vector<bool>& inlier);

// The F statistic of a wider model's extra unknowns over a simpler one's, from
// their sums of squared tile residuals over the same n tiles (two coordinates each).
[[nodiscard]] double extra_fit_significance(double simple_squares, int simple_unknowns, double wide_squares,
                                            int wide_unknowns, int n);

// Where among some points (reference frame pixels) two maps lie farthest
// apart, and how far, pixels.
struct departure {
    double distance = 0;
    point_d at;
};
[[nodiscard]] departure largest_departure(const fitted_map& a, const fitted_map& b, const std::vector<point_d>& points);

// The centres of a rectangle's corner pixels: over the rectangle, two global
// maps lie farthest apart at one of them (their difference is affine).
[[nodiscard]] std::vector<point_d> corners_of(const rect& area);

}  // namespace zorv::reg
