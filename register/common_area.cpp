#include "register/common_area.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zorv::reg {
namespace {

// How far inside its channel's frame each side of the rectangle lies, at its
// nearest point to the frame's edge, over every map: channel frame pixels,
// negative where the side lies outside.
struct margins {
    double left = 0, top = 0, right = 0, bottom = 0;
    [[nodiscard]] double least() const { return std::min({left, top, right, bottom}); }
    [[nodiscard]] double largest_gap() const
    {
        return std::max({std::fabs(left), std::fabs(top), std::fabs(right), std::fabs(bottom)});
    }
};

// The rectangle's sides, reference frame pixel centres.
struct sides {
    double left, top, right, bottom;
};

// The places along a side, from `from` to `to` (one coordinate, x or y),
// where a map can reach farthest out: an affine map runs straight along a side,
// and a local field is bilinear between its nodes and held beyond them, so
// straight between the node lines the side crosses (`origin`, `step`, `lines`:
// the field's along that coordinate). Its ends, and those crossings.
std::vector<double> turns_along(const fitted_map& m, double from, double to, double origin, double step, int lines)
{
    std::vector<double> at{from, to};
    if (m.field.d.empty() || !(step > 0)) return at;
    for (int k = 0; k < lines; ++k)
        if (const double line = origin + k * step; line > from && line < to) at.push_back(line);
    return at;
}

// A vertical side's points are held to their channels' left and right edges
// (a map keeps left and right, up to its slight turn and scale), the
// horizontal sides' to the top and bottom; a corner belongs to both.
margins margins_of(const per_channel<fitted_map>& maps, size frame, const sides& s)
{
    const double last_x = frame.width - 1, last_y = frame.height - 1;
    margins in{1e300, 1e300, 1e300, 1e300};
    for (const fitted_map& m : maps.items) {
        const displacement_grid& g = m.field;
        for (const double y : turns_along(m, s.top, s.bottom, g.origin.y, g.step.y, g.nodes.height)) {
            in.left = std::min(in.left, m({s.left, y}).x);
            in.right = std::min(in.right, last_x - m({s.right, y}).x);
        }
        for (const double x : turns_along(m, s.left, s.right, g.origin.x, g.step.x, g.nodes.width)) {
            in.top = std::min(in.top, m({x, s.top}).y);
            in.bottom = std::min(in.bottom, last_y - m({x, s.bottom}).y);
        }
    }
    return in;
}

// Each side moved by its margin: out where there is room, in where it lies outside.
void move_by(sides& s, const margins& m) { s.left -= m.left, s.top -= m.top, s.right += m.right, s.bottom += m.bottom; }

}  // namespace

rect common_area(const per_channel<fitted_map>& maps, size frame)
{
    // From the whole frame, every side set where its points just reach their
    // channels' edges, given where the other sides lie; each side's place
    // depends on the others' by a map's slight turn alone, so a few rounds settle
    // them all (a side moved in for a corner that another side's move takes
    // away comes back out). What a map's scale leaves is settled the same way.
    sides s{0, 0, double(frame.width - 1), double(frame.height - 1)};
    for (int round = 0; round < 100; ++round) {
        const margins m = margins_of(maps, frame, s);
        if (m.largest_gap() <= 1e-9) break;
        move_by(s, m);
        if (s.right < s.left || s.bottom < s.top) return {};
    }
    // Should a field's bends leave the sides unsettled, they are moved in until no point lies outside.
    for (int round = 0; round < 100; ++round) {
        margins m = margins_of(maps, frame, s);
        if (m.least() >= -1e-9) break;
        m = {std::min(m.left, 0.0), std::min(m.top, 0.0), std::min(m.right, 0.0), std::min(m.bottom, 0.0)};
        move_by(s, m);
        if (s.right < s.left || s.bottom < s.top) return {};
    }
    // Whole pixel centres within the sides; a side a rounding error short of a
    // whole pixel (a whole-pixel shift) keeps that pixel.
    const int l = int(std::ceil(s.left - 1e-6)), t = int(std::ceil(s.top - 1e-6));
    const int r = int(std::floor(s.right + 1e-6)), b = int(std::floor(s.bottom + 1e-6));
    if (r < l || b < t) return {};
    return {l, t, r + 1, b + 1};
}

}  // namespace zorv::reg
