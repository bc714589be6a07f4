#pragma once
// Which model a channel's tiles call for: the simplest whose fit is not
// significantly worse than the best's, and what the wider models they favour
// less say about it.
//
// Coordinates: frame pixels (the reference's for a tile's centre).

#include <array>
#include <optional>
#include <vector>

#include "register/models.h"

namespace zorv::reg {

// A global model's fit to be weighed against the map kept for a channel, and
// the F statistic of its extra unknowns over the simpler model's.
struct rival_model {
    fitted_map map;
    double significance = 0;
};

// The model chosen for a survey's tiles, and what the other fits say about it.
struct model_choice {
    explicit model_choice(model_kind m) : model(m) {}
    model_kind model;
    // The chosen model's own fit, where it is a wider global model, and its F
    // over each simpler model: should too few tiles of the next survey trust
    // it, the simpler map kept is in doubt as far as this one lies from it.
    std::optional<fitted_map> chosen_map;
    std::array<double, 3> chosen_over{};  // by model_kind: translation, similarity, affine
    // Of the wider global models that fit the tiles significantly better than
    // the chosen one (rival_significance) though not enough to be chosen, the
    // one whose fit departs most from the chosen one's at the frame's corners.
    // Few or imprecise tiles (grain on a small plate) can leave a rotation too
    // faint to choose that still moves the corners by more than the residual
    // limit: where its map lies that far from the map kept, anywhere on the
    // output, the result is in doubt.
    std::optional<rival_model> rival;
    // How far a local field that fits the tiles significantly better
    // (field_significance) departs from the chosen model at them, pixels.
    double local_departure = 0;
};

// The simplest model whose residual is not significantly above the best's
// (within half as much again, and 0.02 px): colour records differ in
// content, which biases tile shifts by a tenth of a pixel or two in patches
// a flexible model would follow. Each model's residual is taken over the
// same tiles (those the local model keeps), as a deviation per degree of
// freedom, so that a model with more parameters gains nothing by fitting
// noise: sqrt(Σ r² / (2n - p)). `frame`: the frames' size.
[[nodiscard]] model_choice choose_model(const std::vector<point_pair>& pairs, size frame);

}  // namespace zorv::reg
