#pragma once
// The limits beyond which a channel's registration is in doubt, and the
// significance levels of the tests that weigh one model against another.

namespace zorv::reg {

// Above this, the residual left at a tile says the result cannot be trusted.
inline constexpr double residual_limit = 0.5;
// The F statistic above which a local field fitted to a map's tiles departs
// from the map for a reason (the same test as the model choice's, less strict:
// it only decides whether to look beyond the tiles, or for a level with tiles
// enough to fit a field on; a local map is its own field and is not tested).
// Colour records that differ in content give fields well above the textbook
// levels (3 or so), so it was set on the study's plates: at 4 it flagged 5 of
// 27 good small plates, at 8 none, while catching a 1.4 px miss that 16 let
// through.
inline constexpr double field_significance = 8;
// The F statistic above which a wider global model fits a map's tiles better
// for a reason, though not enough to be chosen (16 and half a pixel at a
// tile): about the 1-3 % level for its extra unknowns at the numbers of tiles
// here. On the study's tuning plates it made no good plate suspect that was
// not suspect already, and a grainy plate's 1.16 px miss had F 5.5 and 6.3.
inline constexpr double rival_significance = 4;
// Above this, the smallest warp a channel's tiles could show (see
// `hidden_warp`) is too large to vouch for a global map: a warp of that rms
// over the tiles, carried to the output's corners, would put them a pixel or
// more off. On the study's tuning plates a plate 2.0 px off at a corner, its
// tiles 0.5 px imprecise apiece, showed 0.81 and another 3.5 px off 0.70,
// while good plates stayed at 0.4 or under but where something else flagged
// them already.
inline constexpr double hidden_warp_limit = 0.5;

// Above this, a warp too faint for a channel's tiles to fit (the one a local
// field shows on them with the one that could hide in their scatter), carried
// to a corner of the output far from where they gather, may leave it a pixel
// off. Set on the study's tuning plates with the hidden warp alone: good ones
// whose tiles gather (heavy grain, low contrast, a scale) reached 0.63, while
// the plate with every transform and defect at its largest, a corner 3 px off
// unseen by anything else, reached 0.73 to 1.16 on three drawings of it. Kept
// when the warp shown was counted too: on thirty drawings of small plates that
// named 10 more channels over a pixel off (4 on the tuning drawings) and caught
// a plate 2.5 px off that nothing had said, for 6 more good plates of 848 flagged.
// Raising it to 0.8 once the held-out tiles, the two signs together and the local
// field's reach were weighed too was tried: on eighty drawings of small plates and
// nineteen full size it left no plate over a pixel off unflagged and flagged 33
// fewer good plates, and twenty-six fresh drawings agreed; but on forty drawings more
// it left four plates 1.2 to 4.9 px off unflagged, which only this reason had said.
inline constexpr double carried_warp_limit = 0.7;

// Above this share of the output beyond the tiles' reach, the residual speaks
// for too little of the output to be trusted. Set on the study's tuning
// plates: good ones reached a fifth (smooth sky, wide borders), and a plate
// with no sure tile in its right third, whose warp went unseen there, 27 %.
inline constexpr double unmeasured_limit = 0.25;

// Above this, the map refitted without the tiles nearest a corner of the output
// misses them by enough that, carried to the corner, it may be off by this
// much there (see `miss_beyond_held_out_tiles`), pixels. Set on the study's five
// tuning drawings of small plates as the lowest of 0.6, 0.7, 0.8, 1.0 and 1.2
// that made no good plate suspect (at 1.0, one); on fifteen other drawings it
// made no good small plate suspect that was not already, and caught a warped
// plate 3.2 px off that nothing else had said (at 1.24 px, just over the limit).
inline constexpr double held_out_limit = 1.2;

// Above this, the held-out miss and the faint warp carried to a corner (pixels
// there), each as a share of its own limit above and each under it, added up,
// say a warp neither says alone (a sum of shares: no unit). Set on sixty
// drawings of small plates (+ 0 to + 2000, + 41000 to + 97000), from a plate
// 1.7 px off at two corners that nothing flagged: its channels stood at 0.98
// and 0.80 of the held-out limit and at 0.93 and 0.92 of the carried warp's.
// At 1.7 both were named, for 2 more good plates of 1704 flagged and 2 more
// channels over a pixel off named elsewhere; at 1.8 only one of the two, at
// 1.5, 12 more good plates flagged. On twenty drawings judged on, not tuned on,
// it changed no verdict.
inline constexpr double warp_shares_limit = 1.7;

}  // namespace zorv::reg
