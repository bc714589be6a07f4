#include "register/registration.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/errors.h"
#include "core/parallel.h"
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

struct pyramid {
    std::vector<image> levels;  // levels[k]: 2^k frame pixels per level pixel
};

pyramid pyramid_of(const image& frame)
{
    pyramid p;
    p.levels.push_back(normalised(frame));
    while (std::max(p.levels.back().dims.width, p.levels.back().dims.height) > coarse_side &&
           std::min(p.levels.back().dims.width, p.levels.back().dims.height) >= 32)
        p.levels.push_back(halved(p.levels.back()));
    return p;
}

int level_at_most(const pyramid& p, int side)
{
    for (std::size_t k = 0; k < p.levels.size(); ++k)
        if (std::max(p.levels[k].dims.width, p.levels[k].dims.height) <= side) return int(k);
    return int(p.levels.size()) - 1;
}

usable_test usable_on(const mask& m, int factor)
{
    return [&m, factor](point_d p) {
        const int x = int(std::floor((p.x + 0.5) / factor)), y = int(std::floor((p.y + 0.5) / factor));
        return x >= 0 && y >= 0 && x < m.dims.width && y < m.dims.height && m.row(y)[x] != 0;
    };
}

std::string name_of(channel c) { return c == channel::red ? "red" : c == channel::green ? "green" : "blue"; }

double percentile(std::vector<double> v, double q)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::size_t(std::lround(q * double(v.size() - 1)))];
}

// What one channel's registration found.
struct channel_result {
    fitted_map map;            // the reference's frame pixels -> the channel's
    std::vector<double> left;  // residual lengths at the tiles used, pixels
    int used = 0, tried = 0;
    bool ambiguous = false, no_detail = false;
};

// One survey's tiles: the level, tiles per row and column, their size and reach in level pixels.
struct pass {
    int level, across, tile, reach;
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
        const int top = int(ref_.levels.size()) - 1;
        // Down the pyramid with an affine map, tiles reaching 4 level pixels around its prediction.
        for (int k = std::max(0, top - 1); k >= 1; --k) refine_at({k, 8, 24, 4}, model_kind::affine);
        // At full resolution: every model fitted to one survey, the chosen one refitted to a
        // survey made with it, then the residual measured after it.
        const tile_survey first = survey({0, 12, 32, 3});
        const model_kind model = choose_model(first);
        if (!refit(first, model)) {
            out.no_detail = true;
            return out;
        }
        const tile_survey second = survey({0, 12, 32, 3});
        std::vector<bool> inlier;
        if (auto fit = fit_model(model, pairs_of(second), frame_)) {
            map_ = fit->map;
            inlier = fit->inlier;
            out.used = fit->inliers;
        }
        if (options_.integer) round_translation();
        out.tried = second.tried;
        const tile_survey last = survey({0, 12, 32, 2});
        for (const tile_shift& t : last.shifts)
            if (was_inlier(second, inlier, t.centre)) out.left.push_back(std::hypot(t.left.x, t.left.y));
        out.map = map_;
        return out;
    }

private:
    bool coarse(channel_result& out)
    {
        const int top = int(ref_.levels.size()) - 1;
        const image& a = ref_.levels[std::size_t(top)];
        const image& b = ch_.levels[std::size_t(top)];
        const mask ma = usable_area(a, 2), mb = usable_area(b, 2);
        const int reach = std::max(2, int(std::ceil(options_.max_shift * std::max(a.dims.width, a.dims.height))));
        const coarse_shift s = search_coarse(gradient_magnitude(a), ma, gradient_magnitude(b), mb, reach);
        if (!s.found || s.correlation < 0.05) {
            out.no_detail = true;
            return false;
        }
        out.ambiguous = s.rival > s.correlation - 0.05;
        const double f = double(1 << top);
        map_.model = model_kind::translation;
        map_.global.m = {1, 0, s.shift.x * f, 0, 1, s.shift.y * f};
        return true;
    }

    tile_survey survey(const pass& p) const
    {
        tile_request q;
        q.reference = {&ref_.levels[std::size_t(p.level)], 1 << p.level};
        q.channel = {&ch_.levels[std::size_t(p.level)], 1 << p.level};
        q.reference_usable = ref_usable_;
        q.channel_usable = ch_usable_;
        q.map = [this](point_d r) { return map_(r); };
        q.tile = p.tile;
        q.reach = p.reach;
        q.across = p.across;
        q.frame = frame_;
        return survey_tiles(q);
    }

    void refine_at(const pass& p, model_kind model)
    {
        const tile_survey s = survey(p);
        const std::vector<point_pair> pairs = pairs_of(s);
        std::optional<fit_result> fit = fit_model(model, pairs, frame_);
        if (!fit) fit = fit_model(model_kind::translation, pairs, frame_);
        if (fit) map_ = fit->map;
    }

    bool refit(const tile_survey& s, model_kind model)
    {
        const auto fit = fit_model(model, pairs_of(s), frame_);
        if (!fit) return false;
        map_ = fit->map;
        return true;
    }

    // The simplest model whose residual is not significantly above the best's
    // (within half as much again, and 0.02 px): colour records differ in
    // content, which biases tile shifts by a tenth of a pixel or two in
    // patches a flexible model would follow. Each model's residual is taken over the same tiles (those the local
    // model keeps), as a deviation per degree of freedom, so that a model with
    // more parameters gains nothing by fitting noise: sqrt(Σ r² / (2n - p)).
    model_kind choose_model(const tile_survey& s) const
    {
        if (options_.model) return *options_.model;
        if (options_.integer) return model_kind::translation;
        const std::vector<point_pair> pairs = pairs_of(s);
        const model_kind order[] = {model_kind::translation, model_kind::similarity, model_kind::affine,
                                    model_kind::local};
        const int parameters[] = {2, 4, 6, 20};
        std::vector<std::optional<fit_result>> fits;
        for (const model_kind m : order) fits.push_back(fit_model(m, pairs, frame_));
        const std::optional<fit_result>& widest = fits.back() ? fits.back() : fits[2] ? fits[2] : fits[0];
        if (!widest) return model_kind::translation;
        std::vector<double> deviation(fits.size(), 1e300);
        double best = 1e300;
        for (std::size_t k = 0; k < fits.size(); ++k) {
            if (!fits[k]) continue;
            const std::vector<double> r = residuals(fits[k]->map, pairs);
            double sum = 0;
            int n = 0;
            for (std::size_t i = 0; i < r.size(); ++i)
                if (widest->inlier[i]) sum += r[i] * r[i], ++n;
            if (2 * n <= parameters[k]) continue;
            deviation[k] = std::sqrt(sum / (2 * n - parameters[k]));
            best = std::min(best, deviation[k]);
        }
        for (std::size_t k = 0; k < fits.size(); ++k)
            if (deviation[k] <= best * 1.5 + 0.02) return order[k];
        return model_kind::translation;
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
    size frame_;
    registration_options options_;
    fitted_map map_;
};

// The largest rectangle of the reference's frame (pixel centres, inclusive)
// that every map takes onto its channel's frame.
rect common_area(const per_channel<fitted_map>& maps, size frame)
{
    double left = 0, top = 0, right = frame.width - 1, bottom = frame.height - 1;
    for (int round = 0; round < 50; ++round) {
        bool moved = false;
        for (const fitted_map& m : maps.items)
            for (int k = 0; k <= 16; ++k) {
                const double t = k / 16.0;
                const point_d sides[4] = {{left, top + t * (bottom - top)},
                                          {right, top + t * (bottom - top)},
                                          {left + t * (right - left), top},
                                          {left + t * (right - left), bottom}};
                for (int s = 0; s < 4; ++s) {
                    const point_d q = m(sides[s]);
                    const double low_x = -q.x, high_x = q.x - (frame.width - 1);
                    const double low_y = -q.y, high_y = q.y - (frame.height - 1);
                    const double over_x = std::max(low_x, high_x) + 1e-6, over_y = std::max(low_y, high_y) + 1e-6;
                    if (over_x > 0 && (s < 2 || t == 0 || t == 1)) {
                        (low_x > 0 ? left : right) += low_x > 0 ? over_x : -over_x;
                        moved = true;
                    }
                    if (over_y > 0 && (s >= 2 || t == 0 || t == 1)) {
                        (low_y > 0 ? top : bottom) += low_y > 0 ? over_y : -over_y;
                        moved = true;
                    }
                }
            }
        if (!moved || right <= left || bottom <= top) break;
    }
    const int l = int(std::ceil(left - 1e-9)), tp = int(std::ceil(top - 1e-9));
    const int r = int(std::floor(right + 1e-9)), b = int(std::floor(bottom + 1e-9));
    if (r < l || b < tp) return {};
    return {l, tp, r + 1, b + 1};
}

// The map from output pixels: the fitted map after the move to the area's corner.
channel_transform transform_of(const fitted_map& m, const rect& area)
{
    channel_transform t;
    const double ox = area.left, oy = area.top;
    const auto& g = m.global.m;
    t.global.m = {g[0], g[1], g[0] * ox + g[1] * oy + g[2], g[3], g[4], g[3] * ox + g[4] * oy + g[5]};
    if (m.model == model_kind::local) {
        // The surface sampled on a grid of 9 x 9 nodes over the output.
        displacement_grid grid;
        grid.nodes = {9, 9};
        grid.step = {std::max(1, area.width() - 1) / 8.0, std::max(1, area.height() - 1) / 8.0};
        for (int j = 0; j < 9; ++j)
            for (int i = 0; i < 9; ++i) grid.d.push_back(m.field_at({ox + i * grid.step.x, oy + j * grid.step.y}));
        t.field = grid;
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

point_d displacement_grid::at(point_d output) const
{
    const double gx = std::clamp(output.x / step.x, 0.0, double(nodes.width - 1));
    const double gy = std::clamp(output.y / step.y, 0.0, double(nodes.height - 1));
    const int i = std::min(int(gx), nodes.width - 2), j = std::min(int(gy), nodes.height - 2);
    const double fx = gx - i, fy = gy - j;
    auto node = [&](int a, int b) { return d[std::size_t(b) * std::size_t(nodes.width) + std::size_t(a)]; };
    const point_d p00 = node(i, j), p10 = node(i + 1, j), p01 = node(i, j + 1), p11 = node(i + 1, j + 1);
    return {(1 - fy) * ((1 - fx) * p00.x + fx * p10.x) + fy * ((1 - fx) * p01.x + fx * p11.x),
            (1 - fy) * ((1 - fx) * p00.y + fx * p10.y) + fy * ((1 - fx) * p01.y + fx * p11.y)};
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

registration register_frames(const per_channel<plane<float>>& frames, const registration_options& options)
{
    const size frame = frames[options.reference].dims;
    for (const channel c : all_channels)
        if (frames[c].dims != frame) fail("the three frames differ in size");
    if (frame.width < 64 || frame.height < 64) fail("a frame of less than 64 x 64 pixels is too small to register");

    per_channel<pyramid> levels;
    const auto [first, second] = side_by_side(
        [&] {
            levels[options.reference] = pyramid_of(frames[options.reference]);
            return 0;
        },
        [&] {
            for (const channel c : searched_channels(options.reference)) levels[c] = pyramid_of(frames[c]);
            return 0;
        });
    (void)first, (void)second;
    const int mask_level = level_at_most(levels[options.reference], mask_side);
    per_channel<mask> usable;
    for (const channel c : all_channels) usable[c] = usable_area(levels[c].levels[std::size_t(mask_level)], 2);

    const std::array<channel, 2> searched = searched_channels(options.reference);
    auto register_channel = [&](channel c) {
        return channel_registration(levels[options.reference], levels[c], usable[options.reference], usable[c],
                                    1 << mask_level, frame, options)
            .run();
    };
    const auto [a, b] =
        side_by_side([&] { return register_channel(searched[0]); }, [&] { return register_channel(searched[1]); });

    registration r;
    r.reference = options.reference;
    per_channel<fitted_map> maps;  // reference frame -> channel frame; the reference's own is the identity
    std::vector<double> left;
    model_kind model = model_kind::translation;
    for (const auto& [c, found] : {std::pair{searched[0], a}, std::pair{searched[1], b}}) {
        maps[c] = found.map;
        model = std::max(model, found.map.model);
        left.insert(left.end(), found.left.begin(), found.left.end());
        r.tiles_used += found.used;
        r.tiles_tried += found.tried;
        const std::string name = name_of(c);
        if (found.no_detail) r.why.push_back(name + ": no usable detail to register on");
        if (found.ambiguous) r.why.push_back(name + ": the coarse search found two places that fit almost alike");
        if (!found.no_detail && found.used < std::max(8, found.tried / 4))
            r.why.push_back(name + ": too few tiles agree (" + std::to_string(found.used) + " of " +
                            std::to_string(found.tried) + ")");
    }
    r.model = options.integer ? model_kind::translation : model;
    r.residual = {percentile(left, 0.5), percentile(left, 0.95),
                  left.empty() ? 0 : *std::max_element(left.begin(), left.end())};
    if (r.residual.p95 > residual_limit)
        r.why.push_back("residual p95 " + std::to_string(r.residual.p95).substr(0, 4) + " px above " +
                        std::to_string(residual_limit).substr(0, 3));
    r.output_area = common_area(maps, frame);
    if (r.output_area.width() <= 0 || r.output_area.height() <= 0) {
        r.why.push_back("the channels have no area in common");
        r.output_area = {0, 0, 1, 1};
    }
    for (const channel c : all_channels) r.transform[c] = transform_of(maps[c], r.output_area);
    r.suspect = !r.why.empty();
    return r;
}

}  // namespace zorv::reg
