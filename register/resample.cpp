// Each channel resampled once onto the output's pixels, Catmull-Rom cubic
// interpolation: sharp (it passes through the samples, and keeps more of the
// finest detail than bilinear or B-spline smoothing) at 16 samples a pixel.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "core/parallel.h"
#include "register/registration.h"

namespace zorv::reg {
namespace {

bool translation_only(const channel_transform& t)
{
    const auto& m = t.global.m;
    return !t.field && m[0] == 1 && m[1] == 0 && m[3] == 0 && m[4] == 1;
}

// A whole-pixel translation reads samples as they are: no interpolation.
bool whole_pixel_shift(const channel_transform& t)
{
    const auto& m = t.global.m;
    return translation_only(t) && m[2] == std::round(m[2]) && m[5] == std::round(m[5]);
}

// The kernel's four weights for a sample's fractional place, tabled at
// 1/1024 pixel: a place is off by at most 1/2048 pixel.
constexpr int phases = 1024;

struct weight_table {
    std::array<std::array<float, 4>, phases + 1> w;
    weight_table()
    {
        for (int k = 0; k <= phases; ++k) {
            const double t = double(k) / phases, t2 = t * t, t3 = t2 * t;
            w[std::size_t(k)] = {float(-0.5 * (t3 - 2 * t2 + t)), float(1.5 * t3 - 2.5 * t2 + 1),
                                 float(-1.5 * t3 + 2 * t2 + 0.5 * t), float(0.5 * (t3 - t2))};
        }
    }
};

const weight_table& weights()
{
    static const weight_table table;
    return table;
}

// Places along a row in fixed point, 1/65536 pixel: stepping adds integers,
// and 32 steps drift by less than 1/4000 pixel.
constexpr int fraction_bits = 16;
constexpr std::int64_t one = std::int64_t{1} << fraction_bits;

// The table's entry for a fixed-point place's fraction.
std::size_t phase_of(std::int64_t p) { return std::size_t(((p & (one - 1)) * phases + one / 2) >> fraction_bits); }

template <class Out>
Out stored(float v, float top)
{
    if constexpr (std::is_floating_point_v<Out>) {
        (void)top;
        return v;
    } else {
        return static_cast<Out>(std::clamp(v, 0.0f, top) + 0.5f);
    }
}

// A translation by a fraction of a pixel puts every output pixel at the same
// place between samples, so the kernel's weights are the same everywhere and
// it splits into a pass down the columns and one along the row: 8 products a
// pixel instead of 16, in loops the compiler vectorises. Rows first .. last - 1.
template <class In, class Out>
void resample_shifted_rows(const plane<In>& frame, const channel_transform& t, plane<Out>& out, int first, int last,
                           float top)
{
    const int w = frame.dims.width, h = frame.dims.height, ow = out.dims.width;
    const std::int64_t px = std::llround(t.global.m[2] * one), py = std::llround(t.global.m[5] * one);
    const int ix = int(px >> fraction_bits), iy = int(py >> fraction_bits);  // floor
    const std::array<float, 4> wx = weights().w[phase_of(px)], wy = weights().w[phase_of(py)];
    // Output pixel x reads frame columns ix - 1 + x .. ix + 2 + x, held at the edges.
    std::vector<int> columns(std::size_t(ow) + 3);
    for (std::size_t k = 0; k < columns.size(); ++k) columns[k] = std::clamp(ix - 1 + int(k), 0, w - 1);
    const bool inside = ix - 1 >= 0 && ix + ow + 1 < w;
    std::vector<float> down(columns.size());
    for (int y = first; y < last; ++y) {
        std::array<const In*, 4> rows{};
        for (int j = 0; j < 4; ++j) rows[std::size_t(j)] = frame.row(std::clamp(y + iy - 1 + j, 0, h - 1));
        if (inside) {
            const In *r0 = rows[0] + (ix - 1), *r1 = rows[1] + (ix - 1), *r2 = rows[2] + (ix - 1),
                     *r3 = rows[3] + (ix - 1);
            for (std::size_t k = 0; k < down.size(); ++k)
                down[k] = wy[0] * float(r0[k]) + wy[1] * float(r1[k]) + wy[2] * float(r2[k]) + wy[3] * float(r3[k]);
        } else {
            for (std::size_t k = 0; k < down.size(); ++k) {
                const int c = columns[k];
                down[k] = wy[0] * float(rows[0][c]) + wy[1] * float(rows[1][c]) + wy[2] * float(rows[2][c]) +
                          wy[3] * float(rows[3][c]);
            }
        }
        Out* to = out.row(y);
        const float* d = down.data();
        for (int x = 0; x < ow; ++x)
            to[x] = stored<Out>(wx[0] * d[x] + wx[1] * d[x + 1] + wx[2] * d[x + 2] + wx[3] * d[x + 3], top);
    }
}

// Rows first .. last - 1 of one channel's output. The map is evaluated every
// `span` pixels along a row and followed linearly between: exact for the
// global maps, and within a thousandth of a pixel for the smooth local field.
template <class In, class Out>
void resample_rows(const plane<In>& frame, const channel_transform& t, plane<Out>& out, int first, int last, float top)
{
    const int w = frame.dims.width, h = frame.dims.height, ow = out.dims.width;
    constexpr int span = 32;
    if (whole_pixel_shift(t)) {
        const int dx = int(t.global.m[2]), dy = int(t.global.m[5]);
        for (int y = first; y < last; ++y) {
            const In* from = frame.row(std::clamp(y + dy, 0, h - 1));
            Out* to = out.row(y);
            for (int x = 0; x < ow; ++x) to[x] = static_cast<Out>(from[std::clamp(x + dx, 0, w - 1)]);
        }
        return;
    }
    if (translation_only(t)) return resample_shifted_rows(frame, t, out, first, last, top);
    const auto& table = weights().w;
    for (int y = first; y < last; ++y) {
        Out* to = out.row(y);
        for (int x0 = 0; x0 < ow; x0 += span) {
            const int x1 = std::min(x0 + span, ow);
            const point_d a = t({double(x0), double(y)}), b = t({double(x1), double(y)});
            std::int64_t px = std::llround(a.x * one), py = std::llround(a.y * one);
            const std::int64_t step_x = std::llround((b.x - a.x) / (x1 - x0) * one);
            const std::int64_t step_y = std::llround((b.y - a.y) / (x1 - x0) * one);
            for (int x = x0; x < x1; ++x, px += step_x, py += step_y) {
                const int ix = int(px >> fraction_bits), iy = int(py >> fraction_bits);  // floor
                const std::array<float, 4>& wx = table[phase_of(px)];
                const std::array<float, 4>& wy = table[phase_of(py)];
                float sum = 0;
                if (ix >= 1 && iy >= 1 && ix + 2 < w && iy + 2 < h) {
                    for (int j = 0; j < 4; ++j) {
                        const In* row = frame.row(iy - 1 + j) + (ix - 1);
                        sum += wy[std::size_t(j)] * (wx[0] * float(row[0]) + wx[1] * float(row[1]) +
                                                     wx[2] * float(row[2]) + wx[3] * float(row[3]));
                    }
                } else {
                    for (int j = 0; j < 4; ++j) {
                        const In* row = frame.row(std::clamp(iy - 1 + j, 0, h - 1));
                        float line = 0;
                        for (int i = 0; i < 4; ++i)
                            line += wx[std::size_t(i)] * float(row[std::clamp(ix - 1 + i, 0, w - 1)]);
                        sum += wy[std::size_t(j)] * line;
                    }
                }
                to[x] = stored<Out>(sum, top);
            }
        }
    }
}

// One channel's output, its rows split between two threads.
template <class In, class Out>
plane<Out> resampled(const plane<In>& frame, const channel_transform& t, size out_size, float top)
{
    plane<Out> out(out_size);
    const int middle = out_size.height / 2;
    (void)side_by_side([&] { return resample_rows(frame, t, out, 0, middle, top), 0; },
                       [&] { return resample_rows(frame, t, out, middle, out_size.height, top), 0; });
    return out;
}

// Channel after channel; frames not const are freed each once resampled.
template <class In, class Out, class Frames>
per_channel<plane<Out>> resample_all(Frames& frames, const registration& r, float top)
{
    const size out_size{r.output_area.width(), r.output_area.height()};
    per_channel<plane<Out>> out;
    for (const channel c : all_channels) {
        out[c] = resampled<In, Out>(frames[c], r.transform[c], out_size, top);
        if constexpr (!std::is_const_v<Frames>) frames[c] = plane<In>();
    }
    return out;
}

}  // namespace

per_channel<plane<float>> resample(const per_channel<plane<float>>& frames, const registration& r)
{
    return resample_all<float, float>(frames, r, 0);
}

per_channel<plane<std::uint16_t>> resample(const per_channel<plane<std::uint16_t>>& frames, const registration& r,
                                           std::uint16_t top)
{
    return resample_all<std::uint16_t, std::uint16_t>(frames, r, float(top));
}

per_channel<plane<float>> resample(per_channel<plane<float>>&& frames, const registration& r)
{
    return resample_all<float, float>(frames, r, 0);
}

per_channel<plane<std::uint16_t>> resample(per_channel<plane<std::uint16_t>>&& frames, const registration& r,
                                           std::uint16_t top)
{
    return resample_all<std::uint16_t, std::uint16_t>(frames, r, float(top));
}

}  // namespace zorv::reg
