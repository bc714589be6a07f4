#include "register/doubts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>

#include "register/suspect_limits.h"

namespace zorv::reg {
namespace {

// The tiles' centres, reference frame pixels.
std::vector<point_d> centres_of(const std::vector<point_pair>& tiles)
{
    std::vector<point_d> at;
    for (const point_pair& t : tiles) at.push_back(t.from);
    return at;
}

double percentile(std::vector<double> v, double q)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::size_t(std::lround(q * double(v.size() - 1)))];
}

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
    point_d farthest_at;  // that point
};

unmeasured_share far_from_tiles(const std::vector<point_d>& tiles, const rect& area, size frame)
{
    unmeasured_share out;
    if (tiles.empty()) return out;
    int far = 0;
    for (int j = 0; j <= output_steps; ++j)
        for (int i = 0; i <= output_steps; ++i) {
            const point_d p = output_point(area, i, j);
            const double d = nearest_tile(tiles, p).second;
            far += d > tiles_reach(frame);
            if (d > out.farthest) out.farthest = d, out.farthest_at = p;
        }
    out.share = far / double((output_steps + 1) * (output_steps + 1));
    return out;
}

// How much larger than among the tiles a warp too faint for them to fit (see
// `faint_warp`, an rms over them) may be at the output's corners, for tiles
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
    double farthest = -1;
    for (const point_d& corner : corners_of(area))
        if (const double f = squared(corner) / (3 * spread); f > farthest) farthest = f, out.corner = corner;
    out.factor = std::max(1.0, farthest);
    return out;
}

// The largest warp (rms over the tiles) too faint for a channel's tiles to fit
// beyond its global map: the one a local field fitted to them shows, up to where
// it would be fitted, and what could still hide in their scatter on top of it.
// A field of rms A over n tiles of imprecision s raises the field's F statistic
// to about 1 + n A² / (extra s²) (see `hidden_warp`): the warp shown is the A
// of the F measured, the one that could hide the A of field_significance, and
// their squares add. (The imprecision is read from the tiles' scatter about the
// map, which holds part of the warp: the warp shown is, if anything, counted
// high.) A field fitted significantly better is said by the reasons about it.
double faint_warp(const channel_result& found)
{
    const double f = std::min(found.field_over_map, field_significance);
    const double shown = std::max(0.0, f - 1) / (field_significance - 1);
    return found.hidden_warp * std::sqrt(1 + shown);
}

}  // namespace

held_out_miss miss_beyond_held_out_tiles(model_kind model, const std::vector<point_pair>& used, const rect& output,
                                         size frame)
{
    held_out_miss worst;
    if (used.size() < 12) return worst;
    const std::vector<point_d> used_at = centres_of(used);
    const std::size_t held = std::max<std::size_t>(3, used.size() / 8);
    for (const point_d& corner : corners_of(output)) {
        auto from_corner = [&](const point_pair& t) { return std::hypot(t.from.x - corner.x, t.from.y - corner.y); };
        std::vector<point_pair> by_distance = used;
        std::stable_sort(by_distance.begin(), by_distance.end(),
                         [&](const point_pair& a, const point_pair& b) { return from_corner(a) < from_corner(b); });
        const std::vector<point_pair> near(by_distance.begin(), by_distance.begin() + std::ptrdiff_t(held));
        const std::vector<point_pair> rest(by_distance.begin() + std::ptrdiff_t(held), by_distance.end());
        const std::optional<fit_result> fit = fit_model(model, rest, frame);
        if (!fit || fit->inliers < least_inliers(model)) continue;
        std::vector<point_d> kept;  // the refit's own tiles
        for (std::size_t i = 0; i < rest.size(); ++i)
            if (fit->inlier[i]) kept.push_back(rest[i].from);
        // The mean of the tiles' misses: a bend moves them together, their noise does not.
        point_d mean_miss, middle;
        double apart = 0;
        for (const point_pair& t : near) {
            const point_d q = fit->map(t.from);
            mean_miss.x += (q.x - t.to.x) / double(held), mean_miss.y += (q.y - t.to.y) / double(held);
            middle.x += t.from.x / double(held), middle.y += t.from.y / double(held);
            apart += nearest_tile(kept, t.from).second / double(held);
        }
        // Without a bend, each coordinate of that mean varies by the tiles' own variance over
        // their number and by the refit's imprecision where they lie: its squared length is
        // then twice that variance on average, which is taken off it.
        const double noise = deviation_of(fit->map, rest, fit->inlier);
        const double spread = prediction_spread(model, kept, middle, frame);
        const double explained = 2 * noise * noise * (1 / double(held) + spread * spread / 2);
        const double miss = std::sqrt(std::max(0.0, mean_miss.x * mean_miss.x + mean_miss.y * mean_miss.y - explained));
        const double carried = nearest_tile(used_at, corner).second / std::max(1.0, apart);
        if (miss * carried > worst.at_corner) worst = {miss * carried, miss, carried, corner};
    }
    return worst;
}

residual_figures residual_of(const std::vector<tile_residual>& left)
{
    std::vector<double> lengths;
    for (const tile_residual& t : left) lengths.push_back(std::hypot(t.left.x, t.left.y));
    return {percentile(lengths, 0.5), percentile(lengths, 0.95),
            lengths.empty() ? 0 : *std::max_element(lengths.begin(), lengths.end())};
}

std::vector<std::string> doubts_at_tiles(channel c, const channel_result& found, size frame, double reach,
                                         double max_shift)
{
    std::vector<std::string> why;
    const std::string name = channel_name(c);
    if (found.no_detail) why.push_back(name + ": no usable detail to register on");
    if (found.ambiguous) why.push_back(name + ": the coarse search found two places that fit almost alike");
    if (found.beyond_model > residual_limit)
        why.push_back(name + ": a local field departs " + pixels(found.beyond_model) + " px from the " +
                      model_name(found.map.model) + " model at the tiles (try --model local)");
    if (!found.short_of_forced.empty())
        why.push_back(name + ": the " + found.short_of_forced + " (" + with_article(found.map.model) +
                      " one was fitted)");
    if (found.carried_only)
        why.push_back(name + ": its tiles carry only " + with_article(*found.carried_only) + " (" +
                      std::to_string(found.used) + " of " + std::to_string(found.tried) +
                      " agree on it): " + with_article(found.map.model) + " map measured on coarser tiles was kept");
    for (const std::string& corner : found.unchecked_corners)
        why.push_back(name + ": no detail near the " + corner + " corner to fit the local field on");
    if (!found.no_detail && found.used < std::max(8, found.tried / 4))
        why.push_back(name + ": too few tiles agree (" + std::to_string(found.used) + " of " +
                      std::to_string(found.tried) + ")");
    else if (!found.no_detail && found.left.size() < 8)
        why.push_back(name + ": too few sure tiles to measure what is left (" + std::to_string(found.left.size()) +
                      ")");
    // The refinement may walk from the coarse search's shift to a repeat of the
    // scene further off: a shift beyond the search's reach is not the one searched for.
    const point_d middle{(frame.width - 1) / 2.0, (frame.height - 1) / 2.0}, there = found.map(middle);
    if (!found.no_detail && (std::fabs(there.x - middle.x) > reach || std::fabs(there.y - middle.y) > reach))
        why.push_back(name + ": the shift found (" + std::to_string(int(std::lround(there.x - middle.x))) + ", " +
                      std::to_string(int(std::lround(there.y - middle.y))) + " px) lies beyond the " +
                      std::to_string(int(std::lround(max_shift * 100))) + " % searched (--max-shift)");
    if (const double p95 = neighbourhood_p95(found.left, frame); p95 > residual_limit)
        why.push_back(name + ": residual p95 " + pixels(p95) + " px above " +
                      std::to_string(residual_limit).substr(0, 3) + ", each tile read with its neighbours");
    if (found.hidden_warp > hidden_warp_limit)
        why.push_back(name + ": its tiles, " + std::to_string(found.noise_tiles) + " of them " +
                      pixels(found.tile_noise) + " px imprecise apiece, would not show a warp under " +
                      pixels(found.hidden_warp) + " px (few sure tiles, grain or a soft scan)");
    return why;
}

namespace {

// What the looks beyond the tiles share: the channel's name, what it found, the
// output area and the frame (reference frame pixels), and the tiles used there.
struct beyond_tiles {
    std::string name;
    const channel_result& found;
    rect output;
    size frame;
    std::vector<point_d> used_at;
};

using reason = std::optional<std::string>;

// Too much of the output beyond the tiles' reach.
reason unmeasured_reason(const beyond_tiles& b, const unmeasured_share& far)
{
    if (far.share <= unmeasured_limit) return std::nullopt;
    return b.name + ": " + std::to_string(int(std::lround(far.share * 100))) + " % of the output lies more than " +
           std::to_string(int(std::lround(tiles_reach(b.frame)))) + " px from any tile used (up to " +
           std::to_string(int(std::lround(far.farthest))) + " px): the map there is carried from the tiles, unmeasured";
}

// A local field is known only where its tiles are: at a point of the output
// farther from every tile than the field's nodes lie apart, the nodes it is read
// from are set mostly by the field's smoothness, which levels it off there, and
// a warp that bends on beyond the tiles goes unseen. (A global map is carried
// by its model, which the other looks weigh.)
reason carried_field_reason(const beyond_tiles& b, const unmeasured_share& far)
{
    if (b.found.map.model != model_kind::local) return std::nullopt;
    const double apart = std::max(b.found.map.field.step.x, b.found.map.field.step.y);
    if (far.farthest <= apart) return std::nullopt;
    return b.name + ": the local field is carried " + std::to_string(int(std::lround(far.farthest))) +
           " px beyond its nearest tile at the " + part_of(b.output, far.farthest_at) +
           " of the output, farther than its nodes lie apart (" + std::to_string(int(std::lround(apart))) +
           " px): how it bends there is not measured";
}

// Under --integer, where the map is rounded and no field is weighed against it
// beyond the tiles: the tiles move in a way the map does not follow (a rotation
// the translation misses, a warp), and a corner of the output lies out of their
// reach, where the map's misfit may be far more than anything measured at them.
// (The local field needs only as many tiles as an affine map to be fitted here.)
reason unfollowed_field_reason(const beyond_tiles& b)
{
    if (b.found.field_over_map <= field_significance || b.found.map.model == model_kind::local || b.used_at.empty())
        return std::nullopt;
    const auto [corner, distance] = corner_farthest_from(b.used_at, b.output);
    if (distance <= tiles_reach(b.frame)) return std::nullopt;
    return b.name + ": the tiles move in a way the " + model_name(b.found.map.model) +
           " model does not follow (a local field fits them better, F " + with_decimals(b.found.field_over_map, 2) +
           "), and the output's " + part_of(b.output, corner) + " corner lies " +
           std::to_string(int(std::lround(distance))) +
           " px from the nearest tile: how far the map is off there is not measured";
}

// A warp too faint to fit among the tiles, carried to the output's corner farthest
// from where they gather: pixels there, and that corner. None where the tiles
// could hide too large a warp to weigh (the hidden-warp reason says so), or were
// found around a forced map they do not follow: they gather where it fits them,
// not where the detail is, and where they lie says nothing then.
struct faint_warp_at_corner {
    double pixels = 0;
    point_d corner;
};

std::optional<faint_warp_at_corner> faint_warp_carried(const beyond_tiles& b)
{
    if (b.found.hidden_warp > hidden_warp_limit || b.found.noise_after_rival || b.used_at.empty()) return std::nullopt;
    const carried_warp carried = warp_carried_to_corners(b.used_at, b.output);
    return faint_warp_at_corner{faint_warp(b.found) * carried.factor, carried.corner};
}

reason faint_warp_reason(const beyond_tiles& b, const std::optional<faint_warp_at_corner>& faint)
{
    if (!faint || faint->pixels <= carried_warp_limit) return std::nullopt;
    return b.name + ": a warp too faint for its tiles to fit (up to " + pixels(faint_warp(b.found)) +
           " px over them, " + std::to_string(b.found.noise_tiles) + " of them " + pixels(b.found.tile_noise) +
           " px imprecise apiece) could reach " + pixels(faint->pixels) + " px at the output's " +
           part_of(b.output, faint->corner) + " corner, far from where they lie";
}

reason held_out_reason(const beyond_tiles& b, const held_out_miss& h)
{
    if (h.at_corner <= held_out_limit) return std::nullopt;
    return b.name + ": the map fitted without the tiles nearest the output's " + part_of(b.output, h.corner) +
           " corner misses them together by " + pixels(h.miss) +
           " px beyond what their imprecision explains: carried to the corner, " + with_decimals(h.carried, 1) +
           " times as far from the tiles as they lay from the rest, that is " + pixels(h.at_corner) + " px";
}

// The bend the tiles nearest a corner show and the faint warp are two looks at
// one warp, each weighed against its own limit: where neither passes it, both
// near it at once say more than either alone. (A local map shows no faint warp,
// and fewer than 12 tiles no held-out miss: neither is weighed there.)
reason two_signs_reason(const beyond_tiles& b, const held_out_miss& h, const std::optional<faint_warp_at_corner>& faint)
{
    if (b.found.map.model == model_kind::local || h.at_corner <= 0 || !faint) return std::nullopt;
    const double held_share = h.at_corner / held_out_limit, faint_share = faint->pixels / carried_warp_limit;
    if (held_share > 1 || faint_share > 1 || held_share + faint_share <= warp_shares_limit) return std::nullopt;
    return b.name + ": two signs of a warp, each under its limit but together beyond what they allow: " +
           "the map fitted without the tiles nearest the output's " + part_of(b.output, h.corner) +
           " corner, carried to it, is " + pixels(h.at_corner) + " px off (" + pixels(held_share) +
           " of its limit), and a warp too faint for its tiles to fit could reach " + pixels(faint->pixels) +
           " px at the output's " + part_of(b.output, faint->corner) + " corner (" + pixels(faint_share) +
           " of its limit): " + pixels(held_share + faint_share) + " together, above " +
           with_decimals(warp_shares_limit, 1);
}

// A wider model the tiles favour, though not enough to be chosen, lying far from the map.
reason rival_reason(const beyond_tiles& b)
{
    if (!b.found.rival) return std::nullopt;
    const departure d = largest_departure(b.found.map, b.found.rival->map, corners_of(b.output));
    if (d.distance <= residual_limit) return std::nullopt;
    return b.name + ": " + with_article(b.found.rival->map.model) + " model fits the tiles better (F " +
           with_decimals(b.found.rival->significance, 2) + ") and lies " + pixels(d.distance) + " px from the " +
           model_name(b.found.map.model) + " model at the output's " + part_of(b.output, d.at) +
           " corner (try --model " + model_name(b.found.rival->map.model) + ")";
}

// The field the tiles show, continued straight beyond them, lying far from the map.
// This, not a corner's distance from the tiles alone, says whether a field that a
// global map does not follow leaves the map off beyond them: on 145 drawings of the
// study a rule of the distance alone flagged 26 plates that nothing else did, 25
// of them good and none more than a pixel off. (Under --integer, where the rounded
// map is weighed against no field, the distance is all there is to go on.)
reason extrapolation_reason(const beyond_tiles& b)
{
    const extrapolation_doubt d = doubt_beyond_tiles(b.found.map, *b.found.field, b.used_at, b.output, b.frame);
    if (d.off <= residual_limit) return std::nullopt;
    return b.name + ": the map may be off by " + pixels(d.off) + " px at the " + d.where + " of the output, " +
           std::to_string(int(std::lround(d.beyond))) + " px beyond the nearest tile";
}

}  // namespace

std::vector<std::string> doubts_over_output(channel c, const channel_result& found, const rect& output, size frame,
                                            bool integer)
{
    std::vector<std::string> why;
    if (found.no_detail) return why;
    const beyond_tiles b{channel_name(c), found, output, frame, centres_of(found.used_pairs)};
    auto add = [&why](reason r) {
        if (r) why.push_back(std::move(*r));
    };
    const unmeasured_share far = far_from_tiles(b.used_at, output, frame);
    add(unmeasured_reason(b, far));
    add(carried_field_reason(b, far));
    if (integer) add(unfollowed_field_reason(b));
    const std::optional<faint_warp_at_corner> faint = faint_warp_carried(b);
    add(faint_warp_reason(b, faint));
    const held_out_miss h = miss_beyond_held_out_tiles(found.map.model, found.used_pairs, output, frame);
    add(held_out_reason(b, h));
    add(two_signs_reason(b, h, faint));
    add(rival_reason(b));
    if (found.field && !integer) add(extrapolation_reason(b));
    return why;
}

}  // namespace zorv::reg
