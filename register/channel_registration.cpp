#include "register/channel_registration.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "register/global_shift.h"
#include "register/model_choice.h"
#include "register/prepare.h"
#include "register/suspect_limits.h"
#include "register/tiles.h"

namespace zorv::reg {
namespace {

usable_test usable_on(const mask& m, int factor)
{
    return [&m, factor](point_d p) {
        const int x = int(std::floor((p.x + 0.5) / factor)), y = int(std::floor((p.y + 0.5) / factor));
        return x >= 0 && y >= 0 && x < m.dims.width && y < m.dims.height && m.row(y)[x] != 0;
    };
}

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
        const std::vector<point_pair> first_pairs = pairs_of(first);
        const model_choice choice = choice_for(first_pairs);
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
            forced_rival = weigh_map(out, pairs, inlier, choice);
        }
        if (options_.integer) round_translation();
        out.rival = forced_rival ? forced_rival : rival_for(choice);
        out.tried = second.tried;
        out.left = left_after_map(level, second, inlier);
        out.map = map_;
        return out;
    }

private:
    // What the tiles the map was fitted on (`inlier` of `pairs`) say about it beyond
    // their residual: corners a local field cannot know, a field they show that the
    // map does not follow, how imprecise they are. For a forced model, the affine
    // fit it is weighed against, if any.
    std::optional<rival_model> weigh_map(channel_result& out, const std::vector<point_pair>& pairs,
                                         const std::vector<bool>& inlier, const model_choice& choice) const
    {
        std::vector<point_d> used;  // their centres, reference frame pixels
        for (std::size_t i = 0; i < pairs.size(); ++i)
            if (inlier[i]) used.push_back(pairs[i].from);
        // A local field is only known where tiles are: a corner without one is a guess.
        if (map_.model == model_kind::local) out.unchecked_corners = corners_without(used, frame_);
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
        for (std::size_t i = 0; i < pairs.size(); ++i)
            if (inlier[i]) out.used_pairs.push_back(pairs[i]);
        if (map_.model == model_kind::local) return std::nullopt;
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
        out.tile_noise =
            read_after_affine ? deviation_of(affine->map, pairs, affine->inlier) : deviation_of(map_, pairs, inlier);
        out.noise_tiles = read_after_affine ? affine->inliers : out.used;
        out.noise_after_rival = read_after_affine;
        out.hidden_warp = hidden_warp(out.tile_noise, out.noise_tiles, map_.model);
        // A forced model is weighed against an affine fit as a chosen one is against
        // its rivals; not under --integer, whose rounding alone moves the map.
        if (read_after_affine && !options_.integer) return rival_model{affine->map, affine_over_map};
        return std::nullopt;
    }

    // The wider model the map is in doubt against: the model chosen's rival where the
    // map is of that model, the model chosen itself where too few tiles trusted it.
    std::optional<rival_model> rival_for(const model_choice& choice) const
    {
        if (map_.model == choice.model) return choice.rival;
        if (map_.model < choice.model && choice.chosen_map)
            return rival_model{*choice.chosen_map, choice.chosen_over[std::size_t(map_.model)]};
        return std::nullopt;
    }

    // What the map leaves at the tiles it was fitted on (`inlier` of `fitted`), in a
    // survey of the same tiles around it. It is read where the records agree best:
    // tiles whose content differs between records (a coloured object) correlate less
    // and shift for that reason alone.
    std::vector<tile_residual> left_after_map(int level, const tile_survey& fitted,
                                              const std::vector<bool>& inlier) const
    {
        const tile_survey last = survey({level, 12, final_tile(level), 3});
        std::vector<tile_residual> left;
        for (const double least : {sharp_correlation, 0.5}) {
            left.clear();
            for (const tile_shift& t : last.shifts)
                if (t.correlation >= least && was_inlier(fitted, inlier, t.centre)) left.push_back({t.centre, t.left});
            if (left.size() >= 8) break;
        }
        return left;
    }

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
        const model_kind chosen = choice_for(pairs).model;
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

    // The model forced on the plate, else the one these tiles call for.
    model_choice choice_for(const std::vector<point_pair>& pairs) const
    {
        if (options_.model) return model_choice(*options_.model);
        if (options_.integer) return model_choice(model_kind::translation);
        return choose_model(pairs, frame_);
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

}  // namespace

channel_result register_channel(const pyramid& ref, const pyramid& ch, const mask& ref_mask, const mask& ch_mask,
                                int mask_factor, size frame, const registration_options& options)
{
    return channel_registration(ref, ch, ref_mask, ch_mask, mask_factor, frame, options).run();
}

}  // namespace zorv::reg
