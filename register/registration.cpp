#include "register/registration.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "core/errors.h"
#include "core/parallel.h"
#include "register/channel_registration.h"
#include "register/common_area.h"
#include "register/doubts.h"
#include "register/models.h"
#include "register/prepare.h"
#include "register/pyramid.h"
#include "search/align_exact.h"

namespace zorv::reg {
namespace {

// The usable area is judged on the level whose longer side is at most this.
constexpr int mask_side = 256;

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
    auto registered = [&](channel c) {
        return register_channel(levels[options.reference], levels[c], usable[options.reference], usable[c],
                                1 << mask_level, frame, options);
    };
    const auto [a, b] = side_by_side([&] { return registered(searched[0]); }, [&] { return registered(searched[1]); });
    // How far the coarse search looked each way, frame pixels: a shift found beyond it is not the one searched for.
    const int top = levels[options.reference].levels() - 1;
    const double reach = double(coarse_reach(options.max_shift, coarse)) * (1 << top) + 2;

    registration r;
    r.asked = options;
    r.reference = options.reference;
    per_channel<fitted_map> maps;  // reference frame -> channel frame; the reference's own is the identity
    model_kind model = model_kind::translation;
    for (const auto& [c, found] : {std::pair{searched[0], a}, std::pair{searched[1], b}}) {
        maps[c] = found.map;
        model = std::max(model, found.map.model);
        // What is left, channel by channel: one channel's good tiles must not hide the other's.
        const residual_figures left = residual_of(found.left);
        r.tiles[c] = found.left;
        r.residual = {std::max(r.residual.p50, left.p50), std::max(r.residual.p95, left.p95),
                      std::max(r.residual.max, left.max)};
        r.tiles_used += found.used;
        r.tiles_tried += found.tried;
        const std::vector<std::string> why = doubts_at_tiles(c, found, frame, reach, options.max_shift);
        r.why.insert(r.why.end(), why.begin(), why.end());
    }
    r.model = options.integer ? model_kind::translation : model;
    r.output_area = common_area(maps, frame);
    if (r.output_area.width() <= 0 || r.output_area.height() <= 0)
        fail("the registered channels have no area in common (shifts beyond the frame?)");
    for (const auto& [c, found] : {std::pair{searched[0], a}, std::pair{searched[1], b}}) {
        const std::vector<std::string> why = doubts_over_output(c, found, r.output_area, frame, options.integer);
        r.why.insert(r.why.end(), why.begin(), why.end());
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
