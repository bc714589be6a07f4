#include "register/registration.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "core/errors.h"
#include "core/parallel.h"
#include "register/common_area.h"
#include "register/global_shift.h"
#include "register/models.h"
#include "register/prepare.h"
#include "register/tiles.h"
#include "search/align_exact.h"

namespace zorv::reg {
namespace {

// The coarse search runs on the level whose longer side is at most this.
constexpr int coarse_side = 128;
// The usable area is judged on the level whose longer side is at most this.
constexpr int mask_side = 256;
// Above this, the residual left at a tile says the result cannot be trusted.
constexpr double residual_limit = 0.5;
// The F statistic above which a local field fitted to a map's tiles departs
// from the map for a reason (the same test as the model choice's, less strict:
// it only decides whether to look beyond the tiles, or for a level with tiles
// enough to fit a field on; a local map is its own field and is not tested).
// Colour records that differ in content give fields well above the textbook
// levels (3 or so), so it was set on the study's plates: at 4 it flagged 5 of
// 27 good small plates, at 8 none, while catching a 1.4 px miss that 16 let
// through.
constexpr double field_significance = 8;
// The F statistic above which a wider global model fits a map's tiles better
// for a reason, though not enough to be chosen (16 and half a pixel at a
// tile): about the 1-3 % level for its extra unknowns at the numbers of tiles
// here. On the study's tuning plates it made no good plate suspect that was
// not suspect already, and a grainy plate's 1.16 px miss had F 5.5 and 6.3.
constexpr double rival_significance = 4;
// Above this, the smallest warp a channel's tiles could show (see
// `hidden_warp`) is too large to vouch for a global map: a warp of that rms
// over the tiles, carried to the output's corners, would put them a pixel or
// more off. On the study's tuning plates a plate 2.0 px off at a corner, its
// tiles 0.5 px imprecise apiece, showed 0.81 and another 3.5 px off 0.70,
// while good plates stayed at 0.4 or under but where something else flagged
// them already.
constexpr double hidden_warp_limit = 0.5;

// Above this, a warp too faint for a channel's tiles to show (hidden_warp),
// carried to a corner of the output far from where they gather, may leave it
// a pixel off. Set on the study's tuning plates: good ones whose tiles gather
// (heavy grain, low contrast, a scale) reached 0.63, while the plate with
// every transform and defect at its largest, a corner 3 px off unseen by
// anything else, reached 0.73 to 1.16 on three drawings of it.
constexpr double carried_warp_limit = 0.7;

// Above this share of the output beyond the tiles' reach, the residual speaks
// for too little of the output to be trusted. Set on the study's tuning
// plates: good ones reached a fifth (smooth sky, wide borders), and a plate
// with no sure tile in its right third, whose warp went unseen there, 27 %.
constexpr double unmeasured_limit = 0.25;

// A frame's levels: the frame itself, read in place, then halved levels
// down to the coarse search's.
struct pyramid {
    level_view frame;
    std::vector<image> coarser;  // coarser[k - 1]: level k, 2^k frame pixels per level pixel

    [[nodiscard]] int levels() const { return int(coarser.size()) + 1; }
    [[nodiscard]] level_view view(int k) const { return k == 0 ? frame : view_of(coarser[std::size_t(k - 1)], 1 << k); }
    // A level as values of its own (the frame's only when it is that small).
    [[nodiscard]] image level(int k) const { return k == 0 ? materialised(frame) : coarser[std::size_t(k - 1)]; }
};

template <class T>
pyramid pyramid_of(const plane<T>& frame)
{
    pyramid p;
    p.frame = normalised_view(frame);
    auto last = [&] { return p.view(p.levels() - 1).dims(); };
    while (std::max(last().width, last().height) > coarse_side && std::min(last().width, last().height) >= 32)
        p.coarser.push_back(halved(p.view(p.levels() - 1)));
    return p;
}

int level_at_most(const pyramid& p, int side)
{
    for (int k = 0; k < p.levels(); ++k)
        if (std::max(p.view(k).dims().width, p.view(k).dims().height) <= side) return k;
    return p.levels() - 1;
}

usable_test usable_on(const mask& m, int factor)
{
    return [&m, factor](point_d p) {
        const int x = int(std::floor((p.x + 0.5) / factor)), y = int(std::floor((p.y + 0.5) / factor));
        return x >= 0 && y >= 0 && x < m.dims.width && y < m.dims.height && m.row(y)[x] != 0;
    };
}

// The coarse search's reach each way, in pixels of the coarsest level (`coarse`
// its size): the largest shift --max-shift allows, and at least 2.
int coarse_reach(double max_shift, size coarse)
{
    return std::max(2, int(std::ceil(max_shift * std::max(coarse.width, coarse.height))));
}

double percentile(std::vector<double> v, double q)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::size_t(std::lround(q * double(v.size() - 1)))];
}

// The F statistic of a wider model's extra unknowns over a simpler one's, from
// their sums of squared tile residuals over the same n tiles (two coordinates each).
double extra_fit_significance(double simple_squares, int simple_unknowns, double wide_squares, int wide_unknowns, int n)
{
    return ((simple_squares - wide_squares) / (wide_unknowns - simple_unknowns)) /
           (wide_squares / (2 * n - wide_unknowns));
}

// Where among some points (reference frame pixels) two maps lie farthest
// apart, and how far, pixels.
struct departure {
    double distance = 0;
    point_d at;
};

departure largest_departure(const fitted_map& a, const fitted_map& b, const std::vector<point_d>& points)
{
    departure most;
    for (const point_d& p : points) {
        const point_d u = a(p), v = b(p);
        if (const double d = std::hypot(u.x - v.x, u.y - v.y); d > most.distance) most = {d, p};
    }
    return most;
}

// The centres of a rectangle's corner pixels: over the rectangle, two global
// maps lie farthest apart at one of them (their difference is affine).
std::vector<point_d> corners_of(const rect& area)
{
    const double right = area.right - 1, bottom = area.bottom - 1;
    return {
        {double(area.left), double(area.top)}, {right, double(area.top)}, {double(area.left), bottom}, {right, bottom}};
}

// A global model's fit to be weighed against the map kept for a channel, and
// the F statistic of its extra unknowns over the simpler model's.
struct rival_model {
    fitted_map map;
    double significance = 0;
};

// A figure as the reasons give it, to `decimals` places (lengths in pixels: two).
std::string with_decimals(double v, int decimals)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}
std::string pixels(double v) { return with_decimals(v, 2); }

// A model's name after "a" or "an".
std::string with_article(model_kind m) { return std::string(m == model_kind::affine ? "an " : "a ") + model_name(m); }

// What one channel's registration found.
struct channel_result {
    fitted_map map;                   // the reference's frame pixels -> the channel's
    std::vector<tile_residual> left;  // residuals at the tiles used
    int used = 0, tried = 0;
    bool ambiguous = false, no_detail = false;
    std::vector<std::string> unchecked_corners;  // corners of the frame without a tile used near them
    double beyond_model = 0;       // how far a local field fitted to the tiles departs from the model at them, pixels
    std::vector<point_d> used_at;  // the centres of the tiles the map was fitted on, reference frame pixels
    std::optional<fitted_map> field;   // a local field fitted to those tiles (the map itself when it is one)
    double field_over_map = 0;         // its F statistic over a global map (0: a local map, or too few tiles)
    std::optional<rival_model> rival;  // a wider model the tiles the model was chosen on favour, but not enough
    double tile_noise = 0;             // how far a tile lies from the map (a forced one: from the widest fit), one
                                       // coordinate, as that fit's deviation: pixels
    int noise_tiles = 0;               // the tiles tile_noise was read on
    bool noise_after_rival = false;    // read after an affine fit, the tiles found around a forced map
    std::string short_of_forced;       // why the model forced on the plate was not fitted, if it was not
    double hidden_warp = 0;  // the smallest warp (rms over the tiles) a local field would show on them, pixels
    // The narrower model the last level's tiles carried, where the map a coarser level measured was kept.
    std::optional<model_kind> carried_only;
};

// The corners of a frame (its outer quarters each way) that no point falls in.
std::vector<std::string> corners_without(const std::vector<point_d>& points, size frame)
{
    const struct {
        const char* name;
        bool right, bottom;
    } corners[] = {{"top left", false, false},
                   {"top right", true, false},
                   {"bottom left", false, true},
                   {"bottom right", true, true}};
    std::vector<std::string> empty;
    for (const auto& c : corners) {
        const bool any = std::any_of(points.begin(), points.end(), [&](point_d p) {
            const bool x = c.right ? p.x >= 0.75 * frame.width : p.x < 0.25 * frame.width;
            const bool y = c.bottom ? p.y >= 0.75 * frame.height : p.y < 0.25 * frame.height;
            return x && y;
        });
        if (!any) empty.push_back(c.name);
    }
    return empty;
}

// One survey's tiles: the level, tiles per row and column, their size and reach in level pixels,
// and whether they are the final evidence (spread apart).
struct pass {
    int level, across, tile, reach;
    bool spaced = true;
};

class channel_registration {
public:
    channel_registration(const pyramid& ref, const pyramid& ch, const mask& ref_mask, const mask& ch_mask,
                         int mask_factor, size frame, const registration_options& o)
        : ref_(ref),
          ch_(ch),
          ref_usable_(usable_on(ref_mask, mask_factor)),
          ch_usable_(usable_on(ch_mask, mask_factor)),
          frame_(frame),
          options_(o)
    {}

    channel_result run()
    {
        channel_result out;
        if (!coarse(out)) return out;
        const int top = ref_.levels() - 1;
        // Down the pyramid, tiles reaching 4 level pixels around the map's prediction; the
        // map an affine one where the level is coarse, any model from the second level on.
        for (int k = std::max(0, top - 1); k >= 1; --k) refine_at({k, 8, 24, 4, false}, k >= 2);
        // The finest level whose detail enough tiles agree on (grain or a soft scan can leave
        // too little at full resolution): every model fitted to one survey there, the chosen
        // one refitted to a survey made with it, then the residual measured after it.
        const int level = finest_agreeing_level();
        const tile_survey first = survey({level, 12, final_tile(level), 4});
        const model_choice choice = choose_model(first);
        const std::vector<point_pair> first_pairs = pairs_of(first);
        const std::optional<fit_result> start = fit_at_most(choice.model, first_pairs);
        if (!start) {
            out.no_detail = true;
            return out;
        }
        // Where these tiles cannot carry the map's model, the map stays, and the second
        // survey, made around it, is fitted with that model first.
        const bool kept = loses_what_was_measured(*start, first_pairs);
        if (!kept) map_ = start->map;
        const model_kind refitted =
            kept ? std::max(choice.model, std::min(map_.model, model_kind::affine)) : choice.model;
        const tile_survey second = survey({level, 12, final_tile(level), 3});
        const std::vector<point_pair> pairs = pairs_of(second);
        std::vector<bool> inlier;
        std::optional<rival_model> forced_rival;  // an affine fit weighed against a forced model
        std::optional<fit_result> fit = fit_at_most(refitted, pairs);
        // A survey that trusts no model, not even a translation, or only one that drops
        // what the map measured, leaves the map as it was; the tiles that agreed on the
        // narrower model still say how many agreed, and where what is left is read.
        if (fit && (fit->inliers < least_inliers(fit->map.model) || loses_what_was_measured(*fit, pairs))) {
            out.used = fit->inliers;
            inlier = fit->inlier;
            // A map these tiles cannot check beyond the narrower model they carry is never vouched for.
            if (fit->inliers >= least_inliers(fit->map.model)) out.carried_only = fit->map.model;
            fit.reset();
        }
        const model_kind model = fit ? fit->map.model : map_.model;
        if (options_.model && model < *options_.model) out.short_of_forced = short_of(*options_.model, second);
        if (fit) {
            map_ = fit->map;
            inlier = fit->inlier;
            out.used = fit->inliers;
            // A local field is only known where tiles are: a corner without one is a guess.
            const std::vector<point_d> used = centres_of(second, inlier);
            if (model == model_kind::local) out.unchecked_corners = corners_without(used, frame_);
            // One local field fitted to these tiles serves both looks at what the map leaves.
            const std::optional<fit_result> local =
                map_.model == model_kind::local ? std::nullopt : fit_model(model_kind::local, pairs, frame_);
            out.field_over_map = field_over_map(local, pairs);
            // The local field the tiles themselves show: the map when it is one, else one
            // fitted to them that fits them significantly better than the map (a field
            // within their noise would only carry that noise beyond them).
            if (map_.model == model_kind::local)
                out.field = map_;
            else if (out.field_over_map > field_significance)
                out.field = local->map;
            // Tiles surveyed again around the chosen model's predictions lean toward
            // them and can show less of a field than those the model was chosen on.
            out.beyond_model = std::max(departure_of_local_field(local, out.field.has_value(), used),
                                        map_.model == choice.model ? choice.local_departure : 0.0);
            out.used_at = used;
            if (map_.model != model_kind::local) {
                // The model chosen is one the tiles cannot tell from a wider global one: how far
                // they lie from it is their own imprecision (with any warp too faint to fit). A
                // model forced on the plate may not follow it (a translation on a rotated plate),
                // and that misfit is not the tiles' fault: where an affine map follows them
                // significantly better, their imprecision is read after it, as it would be
                // after the model chosen.
                const bool forced = options_.model || options_.integer;
                const std::optional<fit_result> affine =
                    forced && map_.model < model_kind::affine ? trusted_fit(model_kind::affine, pairs) : std::nullopt;
                const double affine_over_map = affine ? significance_over_map(*affine, pairs) : 0;
                const bool read_after_affine = affine_over_map > rival_significance;
                out.tile_noise = read_after_affine ? deviation_of(affine->map, pairs, affine->inlier)
                                                   : deviation_of(map_, pairs, inlier);
                out.noise_tiles = read_after_affine ? affine->inliers : out.used;
                out.noise_after_rival = read_after_affine;
                out.hidden_warp = hidden_warp(out.tile_noise, out.noise_tiles, map_.model);
                // A forced model is weighed against an affine fit as a chosen one is against
                // its rivals; not under --integer, whose rounding alone moves the map.
                if (read_after_affine && !options_.integer) forced_rival = rival_model{affine->map, affine_over_map};
            }
        }
        if (options_.integer) round_translation();
        if (forced_rival)
            out.rival = forced_rival;
        else if (map_.model == choice.model)
            out.rival = choice.rival;
        else if (map_.model < choice.model && choice.chosen_map)  // too few tiles trusted the model chosen
            out.rival = rival_model{*choice.chosen_map, choice.chosen_over[std::size_t(map_.model)]};
        out.tried = second.tried;
        const tile_survey last = survey({level, 12, final_tile(level), 3});  // the same tiles as `second`
        // What is left is read where the records agree best: tiles whose content differs
        // between records (a coloured object) correlate less and shift for that reason alone.
        for (const double least : {sharp_correlation, 0.5}) {
            out.left.clear();
            for (const tile_shift& t : last.shifts)
                if (t.correlation >= least && was_inlier(second, inlier, t.centre))
                    out.left.push_back({t.centre, t.left});
            if (out.left.size() >= 8) break;
        }
        out.map = map_;
        return out;
    }

private:
    bool coarse(channel_result& out)
    {
        const int top = ref_.levels() - 1;
        const image a = ref_.level(top);
        const image b = ch_.level(top);
        // A plate's border is a few pixels wide here, its edge blurred over them: the
        // fringe goes with the border, or the still edge would outscore the picture.
        const mask ma = usable_area(a, 2, 2), mb = usable_area(b, 2, 2);
        const int reach = coarse_reach(options_.max_shift, a.dims);
        const coarse_shift s = search_coarse(gradient_magnitude(a), ma, gradient_magnitude(b), mb, reach);
        if (!s.found || s.correlation < 0.05) {
            out.no_detail = true;
            return false;
        }
        const double f = double(1 << top);
        auto place = [&](point level_shift) {
            map_.model = model_kind::translation;
            map_.global.m = {1, 0, level_shift.x * f, 0, 1, level_shift.y * f};
        };
        place(s.shift);
        if (top < 1) {
            out.ambiguous = s.rival > s.correlation - 0.05;
            return true;
        }
        // Each place the coarse level found is checked on the next level: how
        // many of the tiles there find a match around it and agree on one shift.
        const pass next{top - 1, 8, 24, 4, false};
        struct agreement {
            std::size_t agreed = 0;
            int tried = 0;
        };
        auto agreement_at = [&](point level_shift) {
            place(level_shift);
            const tile_survey tiles = survey(next);
            const auto fit = fit_model(model_kind::translation, pairs_of(tiles), frame_);
            return agreement{fit ? std::size_t(fit->inliers) : 0, tiles.tried};
        };
        const bool close_rival = s.rival > s.correlation - 0.05;
        const agreement best = agreement_at(s.shift);
        const bool unconfirmed = best.agreed < std::size_t(std::max(8, best.tried / 4));
        out.ambiguous = close_rival;
        if (!close_rival && !unconfirmed) {
            place(s.shift);
            return true;
        }
        // Places that fit the coarse level almost alike (or a colour record
        // unlike the reference's there), or a best place few tiles confirm
        // (dust on the scanner's glass or a scratch common to all frames lies
        // still and can outscore the picture on a coarse level), are told apart
        // on the next level: the place around which many more tiles agree wins.
        std::vector<std::size_t> found{best.agreed};
        for (std::size_t k = 1; k < s.peaks.size(); ++k) found.push_back(agreement_at(s.peaks[k].shift).agreed);
        std::size_t winner = std::size_t(std::max_element(found.begin(), found.end()) - found.begin());
        // Without a close rival the best place yields only to one that at least 8
        // tiles and twice as many confirm; kept, it is no more doubtful than before.
        if (!close_rival && found[winner] < std::max<std::size_t>(8, 2 * found[0])) winner = 0;
        std::size_t runner_up = 0;
        for (std::size_t k = 0; k < found.size(); ++k)
            if (k != winner) runner_up = std::max(runner_up, found[k]);
        place(s.peaks[winner].shift);
        if (close_rival || winner != 0) out.ambiguous = found[winner] < 8 || found[winner] < 2 * runner_up;
        return true;
    }

    tile_survey survey(const pass& p) const
    {
        tile_request q;
        q.reference = ref_.view(p.level);
        q.channel = ch_.view(p.level);
        q.reference_usable = ref_usable_;
        q.channel_usable = ch_usable_;
        q.map = [this](point_d r) { return map_(r); };
        q.tile = p.tile;
        q.reach = p.reach;
        q.across = p.across;
        q.spaced = p.spaced;
        q.frame = frame_;
        return survey_tiles(q);
    }

    void refine_at(const pass& p, bool affine_only)
    {
        const tile_survey s = survey(p);
        const std::vector<point_pair> pairs = pairs_of(s);
        const model_kind chosen = choose_model(s).model;
        const model_kind wanted = affine_only ? std::min(model_kind::affine, chosen) : chosen;
        if (const std::optional<fit_result> fit = fit_at_most(wanted, pairs);
            fit && !loses_what_was_measured(*fit, pairs))
            map_ = fit->map;
        if (affine_only) return;
        // Whether these tiles show a warp: the map is a local field, or one fits them
        // significantly better than the map.
        const std::optional<fit_result> local =
            map_.model == model_kind::local ? std::nullopt : fit_model(model_kind::local, pairs, frame_);
        warp_seen_ = map_.model == model_kind::local || field_over_map(local, pairs) > field_significance;
    }

    // The final tiles' size on `level`: 32 level pixels, and on a large frame's
    // finest levels about a 48th of its longer side (62 pixels on a 3000-pixel
    // plate): their shifts are as many, each from more detail.
    int final_tile(int level) const
    {
        const int share = std::max(frame_.width, frame_.height) / 48 >> level;
        return tile_size(level, std::clamp(share, 32, 64));
    }

    // Tiles of `most` level pixels, smaller on a small frame (a quarter of its
    // shorter side, not under 12), so that it still holds several of them.
    int tile_size(int level, int most) const
    {
        const int side = std::min(frame_.width, frame_.height) >> level;
        return std::clamp(side / 4, 12, most);
    }

    // The finest level whose detail enough tiles agree on: a third of those tried and at
    // least 12; where the last refinement's tiles showed a warp, as many as a local field is
    // trusted on (grain can leave a plate 30 sure tiles at full resolution, too few to follow
    // a warp of 2 px, where the next level has plenty), failing which the former will do.
    int finest_agreeing_level() const
    {
        std::optional<int> agreeing;
        for (int k = 0; k + 1 < ref_.levels() && k < 3; ++k) {
            const tile_survey s = survey({k, 12, tile_size(k, 32), 3});
            const int sure = int(s.shifts.size()), enough = std::max(12, s.tried / 3);
            if (sure >= (warp_seen_ ? std::max(least_inliers(model_kind::local), enough) : enough)) return k;
            if (!agreeing && sure >= enough) agreeing = k;
        }
        return agreeing ? *agreeing : std::min(3, ref_.levels() - 1);
    }

    // A fit of `model` where enough tiles agree to trust it, else of the widest
    // simpler model that they do (a forced local field on a grainy plate whose
    // few sure tiles cannot carry it is better an affine map than a translation
    // that misses its rotation by pixels); a translation however few they are.
    std::optional<fit_result> fit_at_most(model_kind model, const std::vector<point_pair>& pairs) const
    {
        for (model_kind m = model; m > model_kind::translation; m = model_kind(int(m) - 1))
            if (std::optional<fit_result> fit = trusted_fit(m, pairs)) return fit;
        return fit_model(model_kind::translation, pairs, frame_);
    }

    // Whether a fit drops a rotation, scale or shear the map has only because too few
    // of these tiles agree to fit them again (a grainy record keeps few sure tiles on
    // some level): a translation on three tiles would then replace a similarity that
    // eight on the coarser level measured, and miss the plate's rotation by pixels.
    bool loses_what_was_measured(const fit_result& fit, const std::vector<point_pair>& pairs) const
    {
        const model_kind kept = std::min(map_.model, model_kind::affine);
        return fit.map.model < kept && !trusted_fit(kept, pairs);
    }

    // Why a forced model was not fitted on a survey: the tiles it needs against
    // those that agreed on it (or, where too few were sure to fit it at all, those).
    std::string short_of(model_kind forced, const tile_survey& s) const
    {
        const std::optional<fit_result> fit = fit_model(forced, pairs_of(s), frame_);
        return std::string(model_name(forced)) + " model needs " + std::to_string(least_inliers(forced)) +
               " tiles that agree on it, and " +
               (fit ? std::to_string(fit->inliers) + " did" : "only " + std::to_string(s.shifts.size()) + " were sure");
    }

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
    // content, which biases tile shifts by a tenth of a pixel or two in
    // patches a flexible model would follow. Each model's residual is taken over the same tiles (those the local
    // model keeps), as a deviation per degree of freedom, so that a model with
    // more parameters gains nothing by fitting noise: sqrt(Σ r² / (2n - p)).
    model_choice choose_model(const tile_survey& s) const
    {
        if (options_.model) return model_choice(*options_.model);
        if (options_.integer) return model_choice(model_kind::translation);
        const std::vector<point_pair> pairs = pairs_of(s);
        const model_kind order[] = {model_kind::translation, model_kind::similarity, model_kind::affine,
                                    model_kind::local};
        const int parameters[] = {unknowns_of(order[0]), unknowns_of(order[1]), unknowns_of(order[2]),
                                  unknowns_of(order[3])};
        std::vector<std::optional<fit_result>> fits;
        for (const model_kind m : order) fits.push_back(fit_model(m, pairs, frame_));
        const std::optional<fit_result>& widest = fits.back() ? fits.back() : fits[2] ? fits[2] : fits[0];
        if (!widest) return model_choice(model_kind::translation);
        std::vector<double> deviation(fits.size(), 1e300), squares(fits.size(), 0);
        double best = 1e300;
        const int n = int(std::count(widest->inlier.begin(), widest->inlier.end(), true));
        for (std::size_t k = 0; k < fits.size(); ++k) {
            if (!fits[k]) continue;
            const std::vector<double> r = residuals(fits[k]->map, pairs);
            for (std::size_t i = 0; i < r.size(); ++i)
                if (widest->inlier[i]) squares[k] += r[i] * r[i];
            if (2 * n <= parameters[k]) continue;
            deviation[k] = std::sqrt(squares[k] / (2 * n - parameters[k]));
            // The margin is measured from the models trusted on their tiles: a best
            // from an untrusted one could set every trusted model aside and leave a
            // translation that misses a rotation by many pixels.
            if (fits[k]->inliers >= least_inliers(order[k])) best = std::min(best, deviation[k]);
        }
        // A model is trusted on its tiles where it was fitted with as many as it needs.
        auto trusted = [&](std::size_t k) {
            return fits[k] && deviation[k] < 1e300 && fits[k]->inliers >= least_inliers(order[k]);
        };
        auto significance = [&](std::size_t simple, std::size_t wide) {
            return extra_fit_significance(squares[simple], parameters[simple], squares[wide], parameters[wide], n);
        };
        std::vector<point_d> tiles;  // those every model's residual is taken over
        for (std::size_t i = 0; i < pairs.size(); ++i)
            if (widest->inlier[i]) tiles.push_back(pairs[i].from);
        auto apart_at_tiles = [&](std::size_t a, std::size_t b) {
            return largest_departure(fits[a]->map, fits[b]->map, tiles).distance;
        };
        // Where tiles are few or imprecise (a soft scene at a coarse level) the
        // deviations lie close whatever the model, and the margin above would
        // keep a translation that misses a rotation by pixels. A simpler model
        // is also set aside where a wider one both fits significantly better
        // (F statistic of the extra parameters above 16: far beyond what the
        // tiles' noise gives at the numbers of tiles used) and moves some tile
        // more than half a pixel from it.
        auto outdone = [&](std::size_t simple) {
            for (std::size_t wide = simple + 1; wide < fits.size(); ++wide)
                if (trusted(wide) && significance(simple, wide) > 16 && apart_at_tiles(simple, wide) > 0.5) return true;
            return false;
        };
        // A model fitted on fewer tiles than it is trusted on is never chosen.
        std::size_t chosen = 0;
        while (chosen < fits.size() && !(trusted(chosen) && deviation[chosen] <= best * 1.5 + 0.02 && !outdone(chosen)))
            ++chosen;
        if (chosen == fits.size()) return model_choice(model_kind::translation);
        model_choice choice(order[chosen]);
        if (order[chosen] != model_kind::translation && order[chosen] != model_kind::local) {
            choice.chosen_map = fits[chosen]->map;
            for (std::size_t simple = 0; simple < chosen; ++simple)
                if (fits[simple]) choice.chosen_over[simple] = significance(simple, chosen);
        }
        double departs = 0;
        const std::vector<point_d> frame_corners = corners_of({0, 0, frame_.width, frame_.height});
        for (std::size_t wide = chosen + 1; wide < fits.size() && order[wide] != model_kind::local; ++wide) {
            if (!trusted(wide)) continue;
            const double f = significance(chosen, wide);
            const double d = largest_departure(fits[chosen]->map, fits[wide]->map, frame_corners).distance;
            if (f > rival_significance && d > departs) departs = d, choice.rival = rival_model{fits[wide]->map, f};
        }
        const std::size_t local = fits.size() - 1;
        if (order[chosen] != model_kind::local && trusted(local) && significance(chosen, local) > field_significance)
            choice.local_departure = apart_at_tiles(chosen, local);
        return choice;
    }

    // The deviation of the tiles (`inlier` of `pairs`) from a map, per
    // coordinate and degree of freedom: sqrt(Σ r² / (2n - p)), pixels.
    static double deviation_of(const fitted_map& map, const std::vector<point_pair>& pairs,
                               const std::vector<bool>& inlier)
    {
        const std::vector<double> r = residuals(map, pairs);
        double squares = 0;
        int n = 0;
        for (std::size_t i = 0; i < r.size(); ++i)
            if (inlier[i]) squares += r[i] * r[i], n += 1;
        const int p = unknowns_of(map.model);
        return 2 * n > p ? std::sqrt(squares / (2 * n - p)) : 0;
    }

    // A fit of `model` to the tiles, where enough of them to trust it agree.
    std::optional<fit_result> trusted_fit(model_kind model, const std::vector<point_pair>& pairs) const
    {
        std::optional<fit_result> fit = fit_model(model, pairs, frame_);
        if (fit && fit->inliers >= least_inliers(model)) return fit;
        return std::nullopt;
    }

    // The smallest warp that n tiles each `noise` pixels imprecise (one
    // coordinate) would show at all: a field of rms amplitude A over them, beyond
    // what the global model follows, raises the F statistic of the local
    // field's `extra` unknowns to about 1 + n A² / (extra noise²); it is seen
    // where that passes field_significance, so A = noise sqrt((F - 1) extra / n).
    // A warp smaller than this can lie under the tiles unseen, and be carried to
    // the output's edges with the map.
    static double hidden_warp(double noise, int n, model_kind model)
    {
        if (n <= 0) return 0;
        const int extra = unknowns_of(model_kind::local) - unknowns_of(model);
        return noise * std::sqrt((field_significance - 1) * extra / n);
    }

    // A simpler model can leave a warp that no single tile's residual shows
    // (each within the noise): a local field fitted to the same tiles shows it,
    // where it fits them significantly better than the map (`significant`).
    // Otherwise it only follows the tiles' scatter, by as much as a pixel where
    // they lie on a coarse level; whether such tiles could hide a warp is
    // hidden_warp's to say.
    double departure_of_local_field(const std::optional<fit_result>& local, bool significant,
                                    const std::vector<point_d>& used) const
    {
        if (map_.model == model_kind::local || !local || !significant || local->inliers < 40) return 0;
        return largest_departure(local->map, map_, used).distance;
    }

    // The F statistic of a wider fit's extra unknowns over the map's, on the
    // wider fit's own tiles: 0 where it cannot be told.
    double significance_over_map(const fit_result& wide, const std::vector<point_pair>& pairs) const
    {
        const std::vector<double> by_wide = residuals(wide.map, pairs), by_map = residuals(map_, pairs);
        double wide_squares = 0, map_squares = 0;
        for (std::size_t i = 0; i < pairs.size(); ++i)
            if (wide.inlier[i]) wide_squares += by_wide[i] * by_wide[i], map_squares += by_map[i] * by_map[i];
        const int n = wide.inliers, p = unknowns_of(wide.map.model), q = unknowns_of(map_.model);
        if (2 * n <= p || p <= q || wide_squares <= 0) return 0;
        return extra_fit_significance(map_squares, q, wide_squares, p, n);
    }

    // A local field's F statistic over the map, on the tiles it was fitted to; 0 where
    // there is none or it rests on fewer tiles than an affine map needs.
    double field_over_map(const std::optional<fit_result>& local, const std::vector<point_pair>& pairs) const
    {
        return local && local->inliers >= least_inliers(model_kind::affine) ? significance_over_map(*local, pairs) : 0;
    }

    void round_translation()
    {
        map_.model = model_kind::translation;
        map_.global.m = {1, 0, std::round(map_.global.m[2]), 0, 1, std::round(map_.global.m[5])};
    }

    // The centres of a survey's tiles that a fit kept (`inlier`, by tile), reference frame pixels.
    static std::vector<point_d> centres_of(const tile_survey& s, const std::vector<bool>& inlier)
    {
        std::vector<point_d> kept;
        for (std::size_t i = 0; i < s.shifts.size() && i < inlier.size(); ++i)
            if (inlier[i]) kept.push_back(s.shifts[i].centre);
        return kept;
    }

    static bool was_inlier(const tile_survey& s, const std::vector<bool>& inlier, point_d centre)
    {
        for (std::size_t i = 0; i < s.shifts.size() && i < inlier.size(); ++i)
            if (s.shifts[i].centre == centre) return inlier[i];
        return false;
    }

    const pyramid& ref_;
    const pyramid& ch_;
    usable_test ref_usable_, ch_usable_;
    bool warp_seen_ = false;  // whether the tiles of the finest refinement (any model) showed a warp
    size frame_;
    registration_options options_;
    fitted_map map_;
};

// The output's points the checks beyond the tiles look at: (steps + 1)^2 of
// them evenly over the output area, corners included, in reference frame pixels.
constexpr int output_steps = 8;

point_d output_point(const rect& area, int i, int j)
{
    return {area.left + (area.width() - 1) * double(i) / output_steps,
            area.top + (area.height() - 1) * double(j) / output_steps};
}

// About the spacing of the final tiles (12 a side), frame pixels.
double tile_spacing(size frame) { return std::max(frame.width, frame.height) / 12.0; }

// The misregistration the tiles show, read through their neighbours: each
// tile's shift left (channel frame pixels) replaced by the mean of those of
// the tiles within 1.6 tile spacings of it (itself among them), and the 95th
// percentile of their lengths, pixels. A map's error is smooth over a tile
// spacing, a tile's own imprecision is not: on a coarse level (grain, a soft
// scan) each tile's shift scatters by half a pixel about a map a tenth of a
// pixel right, and its p95 speaks of the tiles, not the map. (The tiles are
// the fit's inliers: none lies far out to pull a mean. A median taken
// coordinate by coordinate could put together a shift longer than any tile's.)
double neighbourhood_p95(const std::vector<tile_residual>& tiles, size frame)
{
    const double radius = 1.6 * tile_spacing(frame);
    std::vector<double> lengths;
    for (const tile_residual& t : tiles) {
        point_d sum;
        int n = 0;
        for (const tile_residual& u : tiles)
            if (std::hypot(u.at.x - t.at.x, u.at.y - t.at.y) <= radius) sum.x += u.left.x, sum.y += u.left.y, n += 1;
        lengths.push_back(std::hypot(sum.x, sum.y) / n);
    }
    return percentile(lengths, 0.95);
}

// How far from its tiles a map is read from them: three tile spacings, a
// quarter of the frame's longer side. Beyond it the map is carried, unmeasured.
double tiles_reach(size frame) { return 3 * tile_spacing(frame); }

// The tile nearest to a point, and how far it lies.
std::pair<point_d, double> nearest_tile(const std::vector<point_d>& tiles, point_d p)
{
    std::pair<point_d, double> nearest{{}, 1e300};
    for (const point_d& t : tiles)
        if (const double d = std::hypot(p.x - t.x, p.y - t.y); d < nearest.second) nearest = {t, d};
    return nearest;
}

// The corner of an area farthest from its nearest tile, and that distance, pixels.
std::pair<point_d, double> corner_farthest_from(const std::vector<point_d>& tiles, const rect& area)
{
    std::pair<point_d, double> farthest{{}, 0};
    for (const point_d& corner : corners_of(area))
        if (const double d = nearest_tile(tiles, corner).second; d > farthest.second) farthest = {corner, d};
    return farthest;
}

// Which ninth of the output area a point lies in: "top left", "top middle",
// "left", "middle", "bottom right", ...
std::string part_of(const rect& area, point_d p)
{
    static const char* const rows[] = {"top ", "", "bottom "};
    static const char* const columns[] = {"left", "middle", "right"};
    const int row = std::clamp(int(3 * (p.y - area.top) / std::max(area.height(), 1)), 0, 2);
    const int column = std::clamp(int(3 * (p.x - area.left) / std::max(area.width(), 1)), 0, 2);
    return row == 1 && column == 1 ? "middle" : std::string(rows[row]) + columns[column];
}

// How far the map may be off where it is carried beyond its tiles: at each
// of 9 x 9 points over the output area (reference frame pixels), the local
// field the tiles show is continued in a straight line from the nearest tile
// (along its slope there) and compared with the map. Within the tiles this
// is small for any model that follows them; beyond them a map that levels off
// or runs straight while the tiles' field still bends is a guess, however
// well it fits the tiles.
struct extrapolation_doubt {
    double off = 0;     // pixels
    double beyond = 0;  // the point's distance from the nearest tile, pixels
    std::string where;  // the part of the output the point lies in
};

extrapolation_doubt doubt_beyond_tiles(const fitted_map& map, const fitted_map& field,
                                       const std::vector<point_d>& tiles, const rect& area, size frame)
{
    extrapolation_doubt worst;
    if (tiles.empty()) return worst;
    const double spacing = tile_spacing(frame);
    for (int j = 0; j <= output_steps; ++j)
        for (int i = 0; i <= output_steps; ++i) {
            const point_d p = output_point(area, i, j);
            const auto [t, d] = nearest_tile(tiles, p);
            if (d < spacing / 2) continue;  // among the tiles: what is left there is the residual's to say
            const double h = std::min(d, spacing);
            const point_d back{t.x - (p.x - t.x) / d * h, t.y - (p.y - t.y) / d * h};
            const point_d at = field(t), behind = field(back), got = map(p);
            const point_d straight{at.x + (at.x - behind.x) * d / h, at.y + (at.y - behind.y) * d / h};
            const double off = std::hypot(straight.x - got.x, straight.y - got.y);
            if (off > worst.off) worst = {off, d, part_of(area, p)};
        }
    return worst;
}

// How much of the output the tiles used do not speak for: the share of the
// output's 9 x 9 points (reference frame pixels) beyond the tiles' reach. The
// residual is measured at the tiles; beyond that reach the map is carried
// from them unmeasured, and a warp there (under smooth sky, a blank border)
// would leave no trace in any figure. With no tile used the share is 0: the
// count of tiles says why such a map cannot be trusted.
struct unmeasured_share {
    double share = 0;     // 0 .. 1
    double farthest = 0;  // the largest distance of a point from its nearest tile, pixels
};

unmeasured_share far_from_tiles(const std::vector<point_d>& tiles, const rect& area, size frame)
{
    unmeasured_share out;
    if (tiles.empty()) return out;
    int far = 0;
    for (int j = 0; j <= output_steps; ++j)
        for (int i = 0; i <= output_steps; ++i) {
            const double d = nearest_tile(tiles, output_point(area, i, j)).second;
            far += d > tiles_reach(frame);
            out.farthest = std::max(out.farthest, d);
        }
    out.share = far / double((output_steps + 1) * (output_steps + 1));
    return out;
}

// How much larger than among the tiles a warp hidden in their scatter (see
// `hidden_warp`, an rms over them) may be at the output's corners, for tiles
// gathered in part of the output (smooth sky, a border, a blown patch): a
// smooth field's departure from a global map fitted to it grows about as the
// square of the distance from the tiles' middle, and where tiles lie evenly
// over the output its corners are sqrt(3) times their rms distance from the
// middle, for which hidden_warp_limit was set. At least 1: tiles spread wider
// than the output say no less of it. Reference frame pixels.
struct carried_warp {
    double factor = 1;
    point_d corner;  // the output's corner farthest out
};

carried_warp warp_carried_to_corners(const std::vector<point_d>& tiles, const rect& area)
{
    carried_warp out;
    if (tiles.size() < 2) return out;
    point_d middle;
    for (const point_d& t : tiles) middle.x += t.x / double(tiles.size()), middle.y += t.y / double(tiles.size());
    auto squared = [&middle](point_d p) {
        return (p.x - middle.x) * (p.x - middle.x) + (p.y - middle.y) * (p.y - middle.y);
    };
    double spread = 0;
    for (const point_d& t : tiles) spread += squared(t) / double(tiles.size());
    if (spread <= 0) return out;
    for (const point_d& corner : corners_of(area))
        if (const double f = squared(corner) / (3 * spread); f > out.factor) out = {f, corner};
    return out;
}

// The map from output pixels: the fitted map after the move to the area's corner.
channel_transform transform_of(const fitted_map& m, const rect& area)
{
    channel_transform t;
    const double ox = area.left, oy = area.top;
    const auto& g = m.global.m;
    t.global.m = {g[0], g[1], g[0] * ox + g[1] * oy + g[2], g[3], g[4], g[3] * ox + g[4] * oy + g[5]};
    if (m.model == model_kind::local) {
        // The fitted nodes themselves, moved into output pixels.
        t.field = m.field;
        t.field->origin = {m.field.origin.x - ox, m.field.origin.y - oy};
    }
    return t;
}

}  // namespace

const char* model_name(model_kind m)
{
    switch (m) {
    case model_kind::translation: return "translation";
    case model_kind::similarity: return "similarity";
    case model_kind::affine: return "affine";
    case model_kind::local: return "local";
    }
    return "translation";
}

std::optional<model_kind> model_named(const std::string& name)
{
    for (const model_kind m : {model_kind::translation, model_kind::similarity, model_kind::affine, model_kind::local})
        if (name == model_name(m)) return m;
    return std::nullopt;
}

displacement_grid::node_weights displacement_grid::weights_at(point_d output) const
{
    const double gx = std::clamp((output.x - origin.x) / step.x, 0.0, double(nodes.width - 1));
    const double gy = std::clamp((output.y - origin.y) / step.y, 0.0, double(nodes.height - 1));
    const int i = std::min(int(gx), nodes.width - 2), j = std::min(int(gy), nodes.height - 2);
    const double fx = gx - i, fy = gy - j;
    const int at = j * nodes.width + i;
    return {{at, at + 1, at + nodes.width, at + nodes.width + 1},
            {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy}};
}

point_d displacement_grid::at(point_d output) const
{
    const node_weights w = weights_at(output);
    point_d sum;
    for (std::size_t q = 0; q < 4; ++q) {
        sum.x += w.weight[q] * d[std::size_t(w.node[q])].x;
        sum.y += w.weight[q] * d[std::size_t(w.node[q])].y;
    }
    return sum;
}

point_d channel_transform::operator()(point_d output) const
{
    point_d p = global(output);
    if (field) {
        const point_d d = field->at(output);
        p.x += d.x, p.y += d.y;
    }
    return p;
}

namespace {

template <class T>
registration register_any(const per_channel<plane<T>>& frames, const registration_options& options)
{
    const size frame = frames[options.reference].dims;
    for (const channel c : all_channels)
        if (frames[c].dims != frame) fail("the three frames differ in size");
    if (frame.width < 64 || frame.height < 64) fail("a frame of less than 64 x 64 pixels is too small to register");

    // A frame's pyramid to each thread, the third to the first free, whose halving the other then shares.
    per_channel<pyramid> levels;
    shared_loop(int(all_channels.size()), [&](int k) {
        const channel c = all_channels[std::size_t(k)];
        levels[c] = pyramid_of(frames[c]);
    });
    // A frame too narrow to be halved down to the coarse search's size would make
    // that search as slow as a search of the whole frame: it is refused instead.
    const size coarse = levels[options.reference].view(levels[options.reference].levels() - 1).dims();
    if (std::max(coarse.width, coarse.height) > 4 * coarse_side)
        fail("a frame of " + std::to_string(frame.width) + "x" + std::to_string(frame.height) +
             " pixels is too long and narrow to register whole (--method window searches it)");
    const int mask_level = level_at_most(levels[options.reference], mask_side);
    per_channel<mask> usable;
    shared_loop(int(all_channels.size()), [&](int k) {
        const channel c = all_channels[std::size_t(k)];
        usable[c] = usable_area(levels[c].level(mask_level), 2);
    });

    const std::array<channel, 2> searched = searched_channels(options.reference);
    auto register_channel = [&](channel c) {
        return channel_registration(levels[options.reference], levels[c], usable[options.reference], usable[c],
                                    1 << mask_level, frame, options)
            .run();
    };
    const auto [a, b] =
        side_by_side([&] { return register_channel(searched[0]); }, [&] { return register_channel(searched[1]); });

    registration r;
    r.asked = options;
    r.reference = options.reference;
    per_channel<fitted_map> maps;  // reference frame -> channel frame; the reference's own is the identity
    model_kind model = model_kind::translation;
    for (const auto& [c, found] : {std::pair{searched[0], a}, std::pair{searched[1], b}}) {
        maps[c] = found.map;
        model = std::max(model, found.map.model);
        // What is left, channel by channel: one channel's good tiles must not hide the other's.
        std::vector<double> lengths;
        for (const tile_residual& t : found.left) lengths.push_back(std::hypot(t.left.x, t.left.y));
        const residual_figures left{percentile(lengths, 0.5), percentile(lengths, 0.95),
                                    lengths.empty() ? 0 : *std::max_element(lengths.begin(), lengths.end())};
        r.tiles[c] = found.left;
        r.residual = {std::max(r.residual.p50, left.p50), std::max(r.residual.p95, left.p95),
                      std::max(r.residual.max, left.max)};
        r.tiles_used += found.used;
        r.tiles_tried += found.tried;
        const std::string name = channel_name(c);
        if (found.no_detail) r.why.push_back(name + ": no usable detail to register on");
        if (found.ambiguous) r.why.push_back(name + ": the coarse search found two places that fit almost alike");
        if (found.beyond_model > residual_limit)
            r.why.push_back(name + ": a local field departs " + pixels(found.beyond_model) + " px from the " +
                            model_name(found.map.model) + " model at the tiles (try --model local)");
        if (!found.short_of_forced.empty())
            r.why.push_back(name + ": the " + found.short_of_forced + " (" + with_article(found.map.model) +
                            " one was fitted)");
        if (found.carried_only)
            r.why.push_back(name + ": its tiles carry only " + with_article(*found.carried_only) + " (" +
                            std::to_string(found.used) + " of " + std::to_string(found.tried) + " agree on it): " +
                            with_article(found.map.model) + " map measured on coarser tiles was kept");
        for (const std::string& corner : found.unchecked_corners)
            r.why.push_back(name + ": no detail near the " + corner + " corner to fit the local field on");
        if (!found.no_detail && found.used < std::max(8, found.tried / 4))
            r.why.push_back(name + ": too few tiles agree (" + std::to_string(found.used) + " of " +
                            std::to_string(found.tried) + ")");
        else if (!found.no_detail && found.left.size() < 8)
            r.why.push_back(name + ": too few sure tiles to measure what is left (" +
                            std::to_string(found.left.size()) + ")");
        // The refinement may walk from the coarse search's shift to a repeat of the
        // scene further off: a shift beyond the search's reach is not the one searched for.
        const point_d middle{(frame.width - 1) / 2.0, (frame.height - 1) / 2.0}, there = found.map(middle);
        const int top = levels[options.reference].levels() - 1;
        const double reach = double(coarse_reach(options.max_shift, coarse)) * (1 << top) + 2;
        if (!found.no_detail && (std::fabs(there.x - middle.x) > reach || std::fabs(there.y - middle.y) > reach))
            r.why.push_back(name + ": the shift found (" + std::to_string(int(std::lround(there.x - middle.x))) + ", " +
                            std::to_string(int(std::lround(there.y - middle.y))) + " px) lies beyond the " +
                            std::to_string(int(std::lround(options.max_shift * 100))) + " % searched (--max-shift)");
        if (const double p95 = neighbourhood_p95(found.left, frame); p95 > residual_limit)
            r.why.push_back(name + ": residual p95 " + pixels(p95) + " px above " +
                            std::to_string(residual_limit).substr(0, 3) + ", each tile read with its neighbours");
        if (found.hidden_warp > hidden_warp_limit)
            r.why.push_back(name + ": its tiles, " + std::to_string(found.noise_tiles) + " of them " +
                            pixels(found.tile_noise) + " px imprecise apiece, would not show a warp under " +
                            pixels(found.hidden_warp) + " px (few sure tiles, grain or a soft scan)");
    }
    r.model = options.integer ? model_kind::translation : model;
    r.output_area = common_area(maps, frame);
    if (r.output_area.width() <= 0 || r.output_area.height() <= 0)
        fail("the registered channels have no area in common (shifts beyond the frame?)");
    for (const auto& [c, found] : {std::pair{searched[0], a}, std::pair{searched[1], b}}) {
        if (found.no_detail) continue;
        const unmeasured_share far = far_from_tiles(found.used_at, r.output_area, frame);
        if (far.share > unmeasured_limit)
            r.why.push_back(std::string(channel_name(c)) + ": " + std::to_string(int(std::lround(far.share * 100))) +
                            " % of the output lies more than " + std::to_string(int(std::lround(tiles_reach(frame)))) +
                            " px from any tile used (up to " + std::to_string(int(std::lround(far.farthest))) +
                            " px): the map there is carried from the tiles, unmeasured");
        // Where the tiles move in a way a global map does not follow (a warp, or a
        // rotation a forced translation misses), the map's misfit grows beyond them: a
        // corner of the output out of their reach may be off by far more than anything
        // measured at them. (The local field needs only as many tiles as an affine map
        // to be fitted here, not the number it is trusted on as a map.)
        if (found.field_over_map > field_significance && found.map.model != model_kind::local &&
            !found.used_at.empty()) {
            const auto [corner, distance] = corner_farthest_from(found.used_at, r.output_area);
            if (distance > tiles_reach(frame))
                r.why.push_back(std::string(channel_name(c)) + ": the tiles move in a way the " +
                                model_name(found.map.model) + " model does not follow (a local field fits them " +
                                "better, F " + with_decimals(found.field_over_map, 2) + "), and the output's " +
                                part_of(r.output_area, corner) + " corner lies " +
                                std::to_string(int(std::lround(distance))) +
                                " px from the nearest tile: how far the map is off there is not measured");
        }
        // A warp too faint to show among the tiles grows beyond them: carried to a
        // corner of the output far from where they gather, it may be a pixel off there.
        // (Tiles found around a forced map they do not follow gather where it fits
        // them, not where the detail is: where they lie says nothing then.)
        if (found.hidden_warp <= hidden_warp_limit && !found.noise_after_rival && !found.used_at.empty()) {
            const carried_warp carried = warp_carried_to_corners(found.used_at, r.output_area);
            if (found.hidden_warp * carried.factor > carried_warp_limit)
                r.why.push_back(std::string(channel_name(c)) + ": a warp its tiles would not show (" +
                                pixels(found.hidden_warp) + " px over them, " + std::to_string(found.noise_tiles) +
                                " of them " + pixels(found.tile_noise) + " px imprecise apiece) could reach " +
                                pixels(found.hidden_warp * carried.factor) + " px at the output's " +
                                part_of(r.output_area, carried.corner) + " corner, far from where they lie");
        }
        if (found.rival) {
            const departure d = largest_departure(found.map, found.rival->map, corners_of(r.output_area));
            const std::string wider = model_name(found.rival->map.model);
            if (d.distance > residual_limit)
                r.why.push_back(std::string(channel_name(c)) + ": " + with_article(found.rival->map.model) +
                                " model fits the tiles better (F " + with_decimals(found.rival->significance, 2) +
                                ") and lies " + pixels(d.distance) + " px from the " + model_name(found.map.model) +
                                " model at the output's " + part_of(r.output_area, d.at) + " corner (try --model " +
                                wider + ")");
        }
        if (!found.field || options.integer) continue;
        const extrapolation_doubt d = doubt_beyond_tiles(found.map, *found.field, found.used_at, r.output_area, frame);
        if (d.off > residual_limit)
            r.why.push_back(std::string(channel_name(c)) + ": the map may be off by " + pixels(d.off) + " px at the " +
                            d.where + " of the output, " + std::to_string(int(std::lround(d.beyond))) +
                            " px beyond the nearest tile");
    }
    for (const channel c : all_channels) r.transform[c] = transform_of(maps[c], r.output_area);
    r.suspect = !r.why.empty();
    return r;
}

}  // namespace

registration register_frames(const per_channel<plane<float>>& frames, const registration_options& options)
{
    return register_any(frames, options);
}

registration register_frames(const per_channel<plane<std::uint16_t>>& frames, const registration_options& options)
{
    return register_any(frames, options);
}

}  // namespace zorv::reg
