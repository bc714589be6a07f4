#include "bench/plate_study.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace zorv::study {

namespace {

constexpr double pi = 3.14159265358979323846;

// Random numbers as a function of their place (splitmix64's finaliser), so a
// point of the scene has the same value whatever area is rendered.
std::uint64_t mix64(std::uint64_t z)
{
    // Without this addition a zero input would stay zero through the shifts and multiplications
    // below, and hash() and random_stream both feed in small or zero numbers.
    z += 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// Each value is mixed into the running hash in turn, so order matters: (1, 2) and (2, 1) give
// different results. Arguments left out are hashed as zeros, so hash(s, a) equals hash(s, a, 0, 0,
// 0). Negative values, such as noise nodes left of the frame, wrap to unsigned and are as good as
// others.
std::uint64_t hash(std::uint64_t seed, std::int64_t a, std::int64_t b = 0, std::int64_t c = 0, std::int64_t d = 0)
{
    std::uint64_t h = mix64(seed);
    for (std::int64_t v : {a, b, c, d}) h = mix64(h ^ static_cast<std::uint64_t>(v));
    return h;
}

// Keeps the top 53 bits, as many as a double holds exactly, so the largest result is 1 - 2^-53 and
// int(unit(h) * n) stays below n for the small counts used here.
double unit(std::uint64_t h) { return double(h >> 11) * 0x1.0p-53; }  // [0, 1)
double signed_unit(std::uint64_t h) { return 2 * unit(h) - 1; }       // [-1, 1)

// Random numbers in sequence, for the defects' positions.
struct random_stream {
    // The whole state of the sequence. A value depends on how many draws came before it, so adding
    // or removing a draw changes every later one from the same stream.
    std::uint64_t state;
    explicit random_stream(std::uint64_t seed) : state(mix64(seed)) {}
    double next()
    {
        state = mix64(state);
        return unit(state);
    }
    double between(double a, double b) { return a + (b - a) * next(); }
    double gaussian()
    {
        // next() can return 0, whose logarithm is infinite; the floor keeps the result finite. Two
        // draws are spent on each number, u before v, and the second number the Box-Muller method
        // could yield is not kept.
        double u = std::max(next(), 1e-300), v = next();
        return std::sqrt(-2 * std::log(u)) * std::cos(2 * pi * v);
    }
};

// Tags that keep the random numbers of each part of the scene apart.
enum tag : std::int64_t { t_layout = 1, t_noise, t_mask, t_warp, t_defects, t_unusable };

double smoothstep(double a, double b, double x)
{
    // Needs a and b to differ, or the division fails. Halfway between them t is 0.5 and so is the
    // result; outside them the clamp holds it at 0 or 1.
    double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// The cubic convolution weights (a = -0.5, Catmull-Rom) of the samples at
// -1, 0, 1, 2 for a point t (0..1) past sample 0.
std::array<double, 4> cubic_weights(double t)
{
    // The weights sum to 1, so a flat area keeps its level. At t = 0 they are 0, 1, 0, 0 and the
    // sample comes back unchanged; at t = 0.5 they are -0.0625, 0.5625, 0.5625, -0.0625. The
    // negative ones can carry a result slightly past the samples' own range, which later steps
    // must allow for.
    double t2 = t * t, t3 = t2 * t;
    return {(-t3 + 2 * t2 - t) / 2, (3 * t3 - 5 * t2 + 2) / 2, (-3 * t3 + 4 * t2 + t) / 2, (t3 - t2) / 2};
}

// Nothing is clipped to the frame: the result may start below zero, and render_scene accepts such
// areas.
rect grown(const rect& r, int by) { return {r.left - by, r.top - by, r.right + by, r.bottom + by}; }

// ---------------------------------------------------------------------------
// The scene. Everything is placed in fractions of the frame, so a small plate
// is a smaller picture of the same scene; the finest texture is in pixels.

// How much of each of three underlying layers a record holds: green mostly the
// common layer, red and blue each more of their own.
constexpr per_channel<std::array<double, 3>> record_mix{{std::array<double, 3>{0.62, 0.06, 0.32},
                                                         std::array<double, 3>{0.80, 0.12, 0.08},
                                                         std::array<double, 3>{0.62, 0.30, 0.08}}};

struct box_shape {
    double left, top, right, bottom;     // reference frame pixels
    std::array<double, 3> layer_values;  // per underlying layer
};
// a and b are half-axes in pixels and angle is in radians, as ellipse_cover reads them.
struct ellipse_shape {
    double cx, cy, a, b, angle;
    std::array<double, 3> layer_values;
};

// Positions are in pixels of the whole frame, not of the area being rendered, so every rendering
// of the scene places its shapes alike.
struct scene_layout {
    double horizon, horizon_wave, horizon_freq, horizon_phase;
    std::vector<box_shape> boxes;  // buildings and their windows, painted in order
    std::vector<ellipse_shape> objects;
    ellipse_shape inverted{}, blue_object{}, blown{};
};

// Depends on the seed and the frame size but not on the channel or the area, which is why records
// rendered separately show the same shapes. All draws come from one stream, so a new draw put in
// the middle moves everything placed after it.
scene_layout layout_of(const scene_options& scene, size frame)
{
    const double w = frame.width, h = frame.height;
    random_stream r(hash(scene.seed, t_layout));
    scene_layout s{};
    s.horizon = h * r.between(0.28, 0.45);
    s.horizon_wave = h * r.between(0.005, 0.03);
    s.horizon_freq = r.between(1, 4) * 2 * pi / w;
    s.horizon_phase = r.between(0, 2 * pi);
    auto values = [&](double lo, double hi) {
        // Braces evaluate their elements from left to right, which fixes which draw goes to which
        // layer; the arguments of a function call would have no such order.
        return std::array<double, 3>{r.between(lo, hi), r.between(lo, hi), r.between(lo, hi)};
    };
    // next() is below 1, so this gives 5 to 9 buildings.
    const int buildings = 5 + int(r.next() * 5);
    for (int i = 0; i < buildings; ++i) {
        // Centres run a tenth of the width past either side, so some buildings are cut by the
        // frame's edge or lie outside it.
        double cx = w * r.between(-0.1, 1.1), half = w * r.between(0.025, 0.09);
        double top = s.horizon - h * r.between(0.05, 0.3), bottom = s.horizon + h * r.between(0.02, 0.12);
        box_shape b{cx - half, top, cx + half, bottom, values(0.12, 0.88)};
        s.boxes.push_back(b);
        // Windows are pushed after their building and so are painted over it. The size, pitch and
        // tone are drawn once for the building, not for each window.
        if (r.next() < 0.6) {  // windows
            double size = w * r.between(0.006, 0.014), pitch = size * r.between(1.8, 3.0);
            std::array<double, 3> dark = values(0.05, 0.35);
            // The test uses one size although a window is 1.4 sizes tall. The margin makes up for
            // it: the pitch is at least 1.8 sizes, so 0.3 of it is 0.54 sizes, more than the
            // missing 0.4.
            for (double y = top + pitch * 0.6; y + size < bottom - pitch * 0.3; y += pitch)
                for (double x = b.left + pitch * 0.5; x + size < b.right - pitch * 0.3; x += pitch)
                    s.boxes.push_back({x, y, x + size, y + size * 1.4, dark});
        }
    }
    const int objects = 6 + int(r.next() * 5);
    for (int i = 0; i < objects; ++i)
        s.objects.push_back({w * r.between(0, 1), r.between(s.horizon, h * 1.05), w * r.between(0.02, 0.09),
                             w * r.between(0.015, 0.07), r.between(0, pi), values(0.1, 0.9)});
    // These three are drawn whatever the options say, and render_scene decides whether to paint
    // them, so an option leaves the rest of the layout as it was. Their layer values stay empty
    // because they are painted with fixed tones or by inversion.
    s.inverted = {w * r.between(0.35, 0.65), h * r.between(0.45, 0.65), w * 0.32, h * 0.26, r.between(0, pi), {}};
    s.blue_object = {w * r.between(0.2, 0.4), h * r.between(0.55, 0.8), w * 0.12, h * 0.09, r.between(0, pi), {}};
    s.blown = {w * r.between(0.6, 0.8), h * r.between(0.15, 0.3), w * 0.07, h * 0.05, r.between(0, pi), {}};
    return s;
}

// The part of pixel (x, y) an ellipse covers (soft over one pixel), or with
// `soft` pixels of feathering.
double ellipse_cover(const ellipse_shape& e, double x, double y, double soft = 1)
{
    // The point is turned into the ellipse's own axes, where the scaled radius is 1 on the edge.
    // The distance from the edge is approximated with the shorter half-axis, so the ramp is wider
    // along the longer one. For a circle of radius 10, a point 9.75 from the centre is 0.25 inside
    // and gets 0.75; with soft = 4 it gets 0.5625.
    double c = std::cos(e.angle), s = std::sin(e.angle);
    double dx = x - e.cx, dy = y - e.cy;
    double u = (c * dx + s * dy) / e.a, v = (-s * dx + c * dy) / e.b;
    double inside = (1 - std::sqrt(u * u + v * v)) * std::min(e.a, e.b);  // ~ pixels inside the edge
    return std::clamp(inside / soft + 0.5, 0.0, 1.0);
}

double box_cover(const box_shape& b, double x, double y)
{
    // For a box from 10 to 20, a point at 9.5 gets 0, one at 10 gets 0.5 and one at 10.5 gets 1,
    // so edges at fractions of a pixel are rendered smoothly.
    auto edge = [](double lo, double hi, double v) {
        return std::clamp(v - lo + 0.5, 0.0, 1.0) * std::clamp(hi - v + 0.5, 0.0, 1.0);
    };
    return edge(b.left, b.right, x) * edge(b.top, b.bottom, y);
}

// Adds amp * (value noise of cell size `cell`) over `area` to `out`: random
// node values every `cell` pixels (reference frame), cubic between them.
template <class NodeValue>
void add_octave(plane<float>& out, const rect& area, double cell, float amp, NodeValue node_value)
{
    const int w = area.width(), h = area.height();
    // Cubic interpolation in cell f reads nodes f - 1 to f + 2, so the range starts one node
    // before the first pixel's cell and ends two after the last one's. With left = -4 and cell = 3
    // the first cell is -2 and i0 is -3. floor is needed here, since a cast would round negative
    // positions towards zero.
    const int i0 = int(std::floor(area.left / cell)) - 1, i1 = int(std::floor((area.right - 1) / cell)) + 2;
    const int j0 = int(std::floor(area.top / cell)) - 1, j1 = int(std::floor((area.bottom - 1) / cell)) + 2;
    const int ni = i1 - i0 + 1, nj = j1 - j0 + 1;
    // Node values are asked for by their absolute index, so two areas that overlap get the same
    // noise where they meet.
    std::vector<float> nodes(std::size_t(ni) * std::size_t(nj));
    for (int j = 0; j < nj; ++j)
        for (int i = 0; i < ni; ++i) nodes[std::size_t(j) * ni + i] = float(node_value(i0 + i, j0 + j));
    std::vector<int> col(w);
    std::vector<std::array<float, 4>> col_w(w);
    for (int x = 0; x < w; ++x) {
        double g = (area.left + x) / cell, f = std::floor(g);
        // The first of the four nodes, counted from i0: with left = -4 and cell = 3 it is -2 -
        // (-3) - 1 = 0.
        col[x] = int(f) - i0 - 1;
        auto k = cubic_weights(g - f);
        col_w[x] = {float(k[0]), float(k[1]), float(k[2]), float(k[3])};
    }
    // Interpolating along x first, once for each node row, leaves only four rows to blend for each
    // output row below.
    std::vector<float> rows(std::size_t(nj) * std::size_t(w));  // node rows interpolated along x
    for (int j = 0; j < nj; ++j) {
        const float* n = nodes.data() + std::size_t(j) * ni;
        float* o = rows.data() + std::size_t(j) * w;
        for (int x = 0; x < w; ++x) {
            const float* p = n + col[x];
            o[x] = col_w[x][0] * p[0] + col_w[x][1] * p[1] + col_w[x][2] * p[2] + col_w[x][3] * p[3];
        }
    }
    for (int y = 0; y < h; ++y) {
        double g = (area.top + y) / cell, f = std::floor(g);
        int j = int(f) - j0 - 1;
        auto k = cubic_weights(g - f);
        const float* r0 = rows.data() + std::size_t(j) * w;
        const float *r1 = r0 + w, *r2 = r1 + w, *r3 = r2 + w;
        // The amplitude is folded into the row weights, which saves a multiplication for each
        // pixel.
        float k0 = float(k[0]) * amp, k1 = float(k[1]) * amp, k2 = float(k[2]) * amp, k3 = float(k[3]) * amp;
        float* o = out.row(y);
        // Adds instead of assigning, so octaves pile up in one plane; that plane must have the
        // area's width and height.
        for (int x = 0; x < w; ++x) o[x] += k0 * r0[x] + k1 * r1[x] + k2 * r2[x] + k3 * r3[x];
    }
}

// A separable Gaussian blur (the scanner's optics), edges clamped.
void blur(plane<float>& p, double sigma)
{
    // For the sigma of 0.7 used by render_scene this is ceil(2.1) = 3 pixels, within the margin of
    // 4 it renders and then cuts off, so the clamped edges never show in its result. A larger
    // sigma there needs a larger margin.
    const int radius = int(std::ceil(3 * sigma));
    std::vector<float> k(2 * radius + 1);
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) sum += k[i + radius] = float(std::exp(-0.5 * i * i / (sigma * sigma)));
    // Dividing by the sum makes the weights add up to 1, so the cut-off tails do not darken the
    // picture.
    for (float& v : k) v = float(v / sum);
    const int w = p.dims.width, h = p.dims.height;
    std::vector<float> line(std::max(w, h));
    for (int y = 0; y < h; ++y) {
        float* r = p.row(y);
        // The row is written in place, so its old samples are kept here; otherwise later pixels
        // would be computed from blurred neighbours.
        std::copy_n(r, w, line.begin());
        for (int x = 0; x < w; ++x) {
            float s = 0;
            for (int i = -radius; i <= radius; ++i) s += k[i + radius] * line[std::clamp(x + i, 0, w - 1)];
            r[x] = s;
        }
    }
    // The vertical pass needs the finished horizontal one unchanged while it overwrites p. It adds
    // whole weighted rows, which reads memory in order instead of jumping down columns.
    plane<float> t = p;
    for (int y = 0; y < h; ++y) {
        float* r = p.row(y);
        for (int x = 0; x < w; ++x) r[x] = 0;
        for (int i = -radius; i <= radius; ++i) {
            const float* s = t.row(std::clamp(y + i, 0, h - 1));
            for (int x = 0; x < w; ++x) r[x] += k[i + radius] * s[x];
        }
    }
}

// ---------------------------------------------------------------------------
// The planted maps.

struct warp_terms {
    // fu and fv are cycles across the frame's width and height, phase is in radians and amp in
    // pixels.
    std::array<double, 4> fu, fv, phase, amp;  // dx from terms 0, 1; dy from terms 2, 3
};

warp_terms warp_of(const planted_transform& t)
{
    random_stream r(hash(t.warp_seed, t_warp));
    warp_terms w{};
    // Each axis gets two waves of 0.6 and 0.4 of a, so it moves at most a, and both axes at once
    // at most a * sqrt(2) = warp_px. For a warp of 2 px a is 1.414 and the amplitudes are 0.849
    // and 0.566.
    const double a = t.warp_px / std::sqrt(2.0);
    for (int k = 0; k < 4; ++k) {
        w.fu[k] = r.between(0.2, 0.75) * (r.next() < 0.5 ? -1 : 1);
        w.fv[k] = r.between(0.2, 0.75);
        w.phase[k] = r.between(0, 2 * pi);
        w.amp[k] = a * (k % 2 == 0 ? 0.6 : 0.4);
    }
    return w;
}

// Positions are taken as fractions of the frame, so the field has the same shape at any size while
// its amplitude stays in pixels; a smaller frame is therefore bent more steeply. q is a point of
// the scene, not of the channel's frame.
point_d warp_at(const warp_terms& w, size frame, point_d q)
{
    const double u = q.x / frame.width, v = q.y / frame.height;
    double d[4];
    for (int k = 0; k < 4; ++k) d[k] = w.amp[k] * std::sin(2 * pi * (w.fu[k] * u + w.fv[k] * v) + w.phase[k]);
    return {d[0] + d[1], d[2] + d[3]};
}

// A = rotation * (1 + scale) * shear, as a row-major 2x2.
std::array<double, 4> linear_part(const planted_transform& t)
{
    const double th = t.rotation_deg * pi / 180, c = std::cos(th), s = std::sin(th), k = 1 + t.scale;
    // With no rotation this is k, k * shear, 0, k: shear moves x in proportion to y. The
    // determinant is k * k, since rotation and shear keep areas, so the matrix can be inverted as
    // long as scale is not -1.
    return {k * c, k * (c * t.shear - s), k * s, k * (s * t.shear + c)};
}

// Pixel centres lie at whole coordinates 0 to width - 1, so a frame 1000 wide has its centre at
// 499.5, not 500.
point_d centre_of(size frame) { return {(frame.width - 1) / 2.0, (frame.height - 1) / 2.0}; }

// The inverse of channel c's map over its frame: exact at nodes every `step`
// pixels, bilinear between them (the map is smooth: the error is below
// 1e-3 px for the warps planted here); exact everywhere without a warp.
class inverse_map {
public:
    inverse_map(const planted_case& pc, channel c, int step) : step_(step)
    {
        const auto& t = pc.truth[c];
        // Without a warp the map is affine and has a closed inverse, so no node grid is built.
        exact_ = t.warp_px == 0 || c == channel::green;
        if (exact_) {
            const auto a = c == channel::green ? std::array<double, 4>{1, 0, 0, 1} : linear_part(t);
            const double det = a[0] * a[3] - a[1] * a[2];
            inv_ = {a[3] / det, -a[1] / det, -a[2] / det, a[0] / det};
            centre_ = centre_of(pc.frame);
            if (c != channel::green) shift_ = t.shift;
            return;
        }
        // One node past the last pixel's cell, so that interpolation has a right and a lower
        // neighbour everywhere. With a width of 9 and a step of 4 there are 8 / 4 + 2 = 4 nodes,
        // at 0, 4, 8 and 12, and pixel 8 reads the last two.
        nx_ = (pc.frame.width - 1) / step + 2;
        ny_ = (pc.frame.height - 1) / step + 2;
        nodes_.resize(std::size_t(nx_) * std::size_t(ny_));
        // truth_inverse iterates for each point, so solving it at nodes only saves most of the
        // work: with a step of 4, about one point in sixteen.
        for (int j = 0; j < ny_; ++j)
            for (int i = 0; i < nx_; ++i)
                nodes_[std::size_t(j) * nx_ + i] = truth_inverse(pc, c, {double(i * step), double(j * step)});
    }
    point_d operator()(int x, int y) const
    {
        if (exact_) {
            const double bx = x - centre_.x - shift_.x, by = y - centre_.y - shift_.y;
            return {centre_.x + inv_[0] * bx + inv_[1] * by, centre_.y + inv_[2] * bx + inv_[3] * by};
        }
        // With a node grid, x and y must lie inside the frame: the indices are not checked, and
        // the grid reaches just far enough for its last pixel.
        const int i = x / step_, j = y / step_;
        const double tx = double(x - i * step_) / step_, ty = double(y - j * step_) / step_;
        const point_d* n = nodes_.data() + std::size_t(j) * nx_ + i;
        auto lerp = [](point_d a, point_d b, double t) {
            return point_d{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
        };
        return lerp(lerp(n[0], n[1], tx), lerp(n[nx_], n[nx_ + 1], tx), ty);
    }

private:
    int step_;
    std::array<double, 4> inv_{};
    point_d centre_, shift_;
    bool exact_ = true;
    int nx_ = 0, ny_ = 0;
    std::vector<point_d> nodes_;
};

// ---------------------------------------------------------------------------
// The defects.

double quantise(double v, int bits)
{
    // Zero bits or fewer means no rounding. With 8 bits there are 255 steps, so 0.5 becomes 128 /
    // 255, about 0.502. The shift is done in int, so bits must stay below 31.
    if (bits <= 0) return v;
    const double top = double((1 << bits) - 1);
    return std::round(std::clamp(v, 0.0, 1.0) * top) / top;
}

// 8x8 blocks through the DCT, quantised with the luminance table of a quality
// 75 JPEG, and back (what a JPEG at that quality does to a grey picture; the
// entropy coding in between loses nothing).
void jpeg_q75(plane<float>& p)
{
    static constexpr int table[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                      14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                      18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                      49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    double q[64], c[8][8];
    // At quality 75 the divisors are halved and rounded: 16 gives 850 / 100 = 8 and 99 gives 5000
    // / 100 = 50. The floor of 1 keeps the division in the quantising step valid.
    for (int i = 0; i < 64; ++i) q[i] = std::max(1, (table[i] * 50 + 50) / 100);
    // With these scale factors the rows of c are orthonormal, so its transpose undoes it and the
    // way back needs no other table.
    for (int u = 0; u < 8; ++u)
        for (int x = 0; x < 8; ++x) c[u][x] = (u == 0 ? std::sqrt(0.125) : 0.5) * std::cos((2 * x + 1) * u * pi / 16);
    const int w = p.dims.width, h = p.dims.height;
    double b[8][8], t[8][8];
    for (int by = 0; by < h; by += 8)
        for (int bx = 0; bx < w; bx += 8) {
            // Samples go to whole levels from 0 to 255 and are centred on zero. The repeated edge
            // pixels belong to the block itself, so the plane can be rewritten in place: no block
            // reads what another has already written.
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)  // the edge repeated where a block leaves the picture
                    b[y][x] = std::round(p.row(std::min(by + y, h - 1))[std::min(bx + x, w - 1)] * 255.0) - 128;
            for (int u = 0; u < 8; ++u)  // t = C b
                for (int x = 0; x < 8; ++x) {
                    double s = 0;
                    for (int y = 0; y < 8; ++y) s += c[u][y] * b[y][x];
                    t[u][x] = s;
                }
            for (int u = 0; u < 8; ++u)  // F = t C^T, quantised
                for (int v = 0; v < 8; ++v) {
                    double s = 0;
                    for (int x = 0; x < 8; ++x) s += t[u][x] * c[v][x];
                    // Where detail is lost: a coefficient under half its divisor becomes 0, the
                    // others snap to multiples of it. The remaining loss is the rounding to 8 bits
                    // before and after.
                    b[u][v] = std::round(s / q[u * 8 + v]) * q[u * 8 + v];
                }
            for (int y = 0; y < 8; ++y)  // t = C^T F
                for (int v = 0; v < 8; ++v) {
                    double s = 0;
                    for (int u = 0; u < 8; ++u) s += c[u][y] * b[u][v];
                    t[y][v] = s;
                }
            // Only the part of the block inside the picture is written back; the padding is
            // dropped.
            for (int y = 0; y < 8 && by + y < h; ++y)  // back = t C
                for (int x = 0; x < 8 && bx + x < w; ++x) {
                    double s = 0;
                    for (int v = 0; v < 8; ++v) s += t[y][v] * c[v][x];
                    p.row(by + y)[bx + x] = float(std::clamp(std::round(s + 128), 0.0, 255.0) / 255.0);
                }
        }
}

// The steps run in the order a scan would meet them: tone, vignetting and grain, then dust,
// scratch and border laid over the picture, then clipping, hot pixels and finally rounding or
// JPEG. Moving a step changes the result; a border painted before the vignetting, for example,
// would be darkened by it.
void apply_defects(plane<float>& p, const planted_case& pc, channel c)
{
    const defect_set& d = pc.defects;
    const int w = p.dims.width, h = p.dims.height;
    // Dust counts are per megapixel and its sizes per thousand pixels of width, so plates of
    // different sizes look alike: at 1000 x 800, dust = 60 gives 48 specks.
    const double megapixels = double(w) * h / 1e6, px = w / 1000.0;  // lengths scale with the frame
    // The channel's index in the seed gives each frame its own dust, grain and borders. The steps
    // share this one stream, so switching grain on, which draws for every pixel, also moves the
    // dust and borders that follow.
    random_stream r(hash(pc.scene.seed, t_defects, std::int64_t(index_of(c))));

    // Tone, then the scanner's vignetting about a centre of this frame's own.
    const double gain = d.gain[c], gamma = d.gamma[c];
    // Drawn even when vignetting is off, so that its setting does not move the later defects.
    const double vx = w * r.between(0.42, 0.58), vy = h * r.between(0.42, 0.58);
    const double r2 = std::max(vx * vx + vy * vy, (w - vx) * (w - vx) + (h - vy) * (h - vy));
    for (int y = 0; y < h; ++y) {
        float* row = p.row(y);
        for (int x = 0; x < w; ++x) {
            // Resampling can leave samples a little below zero, and pow of a negative number with
            // a fractional exponent is not a number, hence the floor. There is no upper limit yet:
            // a blown patch at 2.5 with gain 0.92 and gamma 1.05 becomes about 2.41 and is clipped
            // to flat white later.
            double v = gain * std::pow(std::max(double(row[x]), 0.0), gamma);
            if (d.vignetting > 0) v *= 1 - d.vignetting * ((x - vx) * (x - vx) + (y - vy) * (y - vy)) / r2;
            row[x] = float(v);
        }
    }

    // Grain: white noise softened by [1 2 1] / 4 both ways, rescaled to its deviation.
    if (d.grain > 0) {
        plane<float> g(p.dims);
        for (float& v : g.samples) v = float(r.gaussian());
        plane<float> s(p.dims);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double sum = 0;
                for (int j = -1; j <= 1; ++j)
                    for (int i = -1; i <= 1; ++i)
                        sum += (2 - std::abs(i)) * (2 - std::abs(j)) *
                               g.row(std::clamp(y + j, 0, h - 1))[std::clamp(x + i, 0, w - 1)];
                // The weights 1, 2, 1 both ways sum to 16. Their squares sum to 6 each way, so
                // smoothing shrinks a deviation of 1 to sqrt(36) / 16 = 0.375; dividing by that
                // restores it and makes d.grain the grain's own deviation.
                s.row(y)[x] = float(sum / 16 / 0.375);
            }
        for (std::size_t i = 0; i < p.samples.size(); ++i) p.samples[i] += float(d.grain * s.samples[i]);
    }

    auto paint = [&](double cx, double cy, double radius, double value) {
        const ellipse_shape e{cx, cy, radius, radius * r.between(0.6, 1.0), r.between(0, pi), {}};
        // The second half-axis is never longer than radius, so this box holds the ellipse at any
        // angle; the 2 extra pixels take in its soft edge. Clipping to the frame allows centres
        // near or on the edge.
        const int x0 = std::max(0, int(cx - radius - 2)), x1 = std::min(w - 1, int(cx + radius + 2));
        const int y0 = std::max(0, int(cy - radius - 2)), y1 = std::min(h - 1, int(cy + radius + 2));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                double k = ellipse_cover(e, x, y);
                p.row(y)[x] = float(p.row(y)[x] * (1 - k) + value * k);
            }
    };
    for (int i = 0, n = int(std::lround(d.dust * megapixels)); i < n; ++i)
        paint(r.between(0, w), r.between(0, h), std::max(0.7, px * r.between(0.3, 3.0)), r.between(0.0, 0.15));

    // The scratch runs the plate's length: the same line in every frame's pixels.
    if (d.scratch) {
        // A stream of its own, seeded without the channel, puts the scratch at the same place in
        // the three frames. Drawing from r would give each frame a different line.
        random_stream s(hash(pc.scene.seed, t_defects, 99));
        // On a frame 1000 wide, half is 1.3, so the scratch is about 2.6 pixels wide; over 800
        // rows the slope moves it by at most 8 pixels.
        const double x0 = w * s.between(0.3, 0.7), slope = s.between(-0.01, 0.01), half = 0.5 + px * 0.8;
        for (int y = 0; y < h; ++y) {
            const double cx = x0 + slope * y;
            for (int x = std::max(0, int(cx - half - 2)); x <= std::min(w - 1, int(cx + half + 2)); ++x) {
                double k = std::clamp(half + 0.5 - std::abs(x - cx), 0.0, 1.0);
                p.row(y)[x] = float(p.row(y)[x] * (1 - k) + 0.95 * k);
            }
        }
    }

    // Borders of uneven width, slightly slanted and ragged.
    if (d.border > 0) {
        const double value = d.bright_border ? 0.97 : 0.03;
        double width[4], slant[4];
        for (int k = 0; k < 4; ++k) {
            // All four widths are fractions of the frame's width, top and bottom included. With
            // border = 0.045 and 1000 pixels they run from 13.5 to 45 pixels.
            width[k] = w * d.border * r.between(0.3, 1.0);
            slant[k] = r.between(-0.004, 0.004);
        }
        // Raggedness is hashed from the position instead of drawn from the stream, so it costs no
        // draws.
        const std::uint64_t ragged = hash(pc.scene.seed, t_defects, 7, std::int64_t(index_of(c)));
        for (int y = 0; y < h; ++y) {
            float* row = p.row(y);
            for (int x = 0; x < w; ++x) {
                double rag = 0.6 * signed_unit(hash(ragged, x / 5, y / 5));
                // The distance to the nearest of the four border edges, positive inside the
                // picture. The ragged term shifts it by up to 0.6 pixels in cells of 5 x 5.
                // Picture more than half a pixel inside stays untouched; half a pixel outside is
                // all border.
                double inside = std::min({x - (width[0] + slant[0] * y), (w - 1 - x) - (width[1] + slant[1] * y),
                                          y - (width[2] + slant[2] * x), (h - 1 - y) - (width[3] + slant[3] * x)}) +
                                rag;
                double k = std::clamp(0.5 - inside, 0.0, 1.0);
                // The last argument, 1, keeps this fine noise apart from the ragged cells, which
                // use the same seed with 0 there.
                if (k > 0) row[x] = float(row[x] * (1 - k) + k * (value + 0.01 * signed_unit(hash(ragged, x, y, 1))));
            }
        }
    }

    // Clipping comes after all that adds light or grain, so overexposed parts become truly flat.
    // Hot pixels follow and sit at the top of the range, on the border too; two may fall on the
    // same place.
    for (float& v : p.samples) v = std::clamp(v, 0.0f, 1.0f);
    for (int i = 0, n = int(std::lround(d.hot_pixels * megapixels)); i < n; ++i)
        p.row(std::min(h - 1, int(r.next() * h)))[std::min(w - 1, int(r.next() * w))] = 1.0f;
    // The JPEG step already rounds to 8 bits, so d.bits is ignored when it is on.
    if (d.jpeg_q75)
        jpeg_q75(p);
    else if (d.bits > 0)
        for (float& v : p.samples) v = float(quantise(v, d.bits));
}

// The scene sampled through channel c's map onto its frame.
plane<float> render_frame(const planted_case& pc, channel c)
{
    const size frame = pc.frame;
    // Green needs no map, so it skips the resampling that the other two frames go through.
    if (c == channel::green) return render_scene(pc.scene, frame, c, {0, 0, frame.width, frame.height});
    const inverse_map inverse(pc, c, 4);
    // Starts as an empty box, its low sides at the largest double and its high sides at the
    // smallest, so the first point sets all four.
    double x0 = std::numeric_limits<double>::max(), y0 = x0, x1 = -x0, y1 = -x0;
    auto extend = [&](int x, int y) {
        point_d q = inverse(x, y);
        x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
    };
    for (int x = 0; x < frame.width; x += 8) extend(x, 0), extend(x, frame.height - 1);
    for (int y = 0; y < frame.height; y += 8) extend(0, y), extend(frame.width - 1, y);
    // Steps of 8 may miss this corner; the other three are reached at x = 0 or y = 0 above.
    extend(frame.width - 1, frame.height - 1);
    const rect area = grown({int(std::floor(x0)), int(std::floor(y0)), int(std::ceil(x1)) + 1, int(std::ceil(y1)) + 1},
                            4);  // the map is smooth: its border's box holds the whole frame's
    const plane<float> scene = render_scene(pc.scene, frame, c, area);
    plane<float> out(frame);
    for (int y = 0; y < frame.height; ++y) {
        float* row = out.row(y);
        for (int x = 0; x < frame.width; ++x) {
            const point_d q = inverse(x, y);
            // Both the scene and the frame use whole coordinates for pixel centres, so moving to
            // the rendered area's own pixels is a plain subtraction, with no half-pixel offset.
            const double gx = q.x - area.left, gy = q.y - area.top;
            const double fx = std::floor(gx), fy = std::floor(gy);
            const auto kx = cubic_weights(gx - fx), ky = cubic_weights(gy - fy);
            // Keeps the 4 x 4 samples inside the rendered area. The margin of 4 pixels already
            // leaves room for them, so this matters only at its very edge.
            const int ix = std::clamp(int(fx) - 1, 0, scene.dims.width - 4);
            const int iy = std::clamp(int(fy) - 1, 0, scene.dims.height - 4);
            double v = 0;
            for (int j = 0; j < 4; ++j) {
                const float* s = scene.row(iy + j) + ix;
                v += ky[j] * (kx[0] * s[0] + kx[1] * s[1] + kx[2] * s[2] + kx[3] * s[3]);
            }
            row[x] = float(v);
        }
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------

point_d truth_at(const planted_case& pc, channel c, point_d q)
{
    if (c == channel::green) return q;
    const planted_transform& t = pc.truth[c];
    const point_d o = centre_of(pc.frame);
    const auto a = linear_part(t);
    // Rotation, scale and shear act about the frame's centre, so alone they leave the centre in
    // place and the shift is what moves it. With a shift of (20, -12) and nothing else, (100, 100)
    // goes to (120, 88).
    const double rx = q.x - o.x, ry = q.y - o.y;
    point_d out{o.x + a[0] * rx + a[1] * ry + t.shift.x, o.y + a[2] * rx + a[3] * ry + t.shift.y};
    if (t.warp_px != 0) {
        // The warp is read at the scene point q, not at the moved point, which is why
        // truth_inverse has to solve for q step by step.
        const point_d d = warp_at(warp_of(t), pc.frame, q);
        out.x += d.x, out.y += d.y;
    }
    return out;
}

point_d truth_inverse(const planted_case& pc, channel c, point_d s)
{
    if (c == channel::green) return s;
    const planted_transform& t = pc.truth[c];
    const point_d o = centre_of(pc.frame);
    const auto a = linear_part(t);
    const double det = a[0] * a[3] - a[1] * a[2];
    const std::array<double, 4> inv{a[3] / det, -a[1] / det, -a[2] / det, a[0] / det};
    const warp_terms w = warp_of(t);
    // q = o + A^-1 (s - o - shift - warp(q)): a contraction, the warp's slope being tiny.
    point_d q = s;
    // Without a warp the first pass is exact and the loop ends there. With 2 px of warp on a frame
    // of 1000 pixels each pass leaves a few hundredths of the error at most, so a handful of
    // passes reach 1e-10; the limit of 60 only makes sure that it ends.
    for (int i = 0; i < 60; ++i) {
        const point_d d = t.warp_px != 0 ? warp_at(w, pc.frame, q) : point_d{};
        const double bx = s.x - o.x - t.shift.x - d.x, by = s.y - o.y - t.shift.y - d.y;
        const point_d next{o.x + inv[0] * bx + inv[1] * by, o.y + inv[2] * bx + inv[3] * by};
        const double moved = std::hypot(next.x - q.x, next.y - q.y);
        q = next;
        if (t.warp_px == 0 || moved < 1e-10) break;
    }
    return q;
}

// Any area may be asked for, also outside the frame. Layout and noise depend on the whole frame's
// size and on absolute positions, so a point gets the same value whichever area contains it. Blown
// patches are returned above 1, and callers must clip them.
plane<float> render_scene(const scene_options& scene, size frame, channel c, const rect& area)
{
    const rect work = grown(area, 4);  // room for the optics' blur
    const int w = work.width(), h = work.height();
    const scene_layout s = layout_of(scene, frame);
    // With identical records all channels use green's mix, so their scenes differ only where the
    // options for a single channel paint something.
    const auto& mix = record_mix[scene.identical_records ? channel::green : c];
    // Each record's three weights sum to 1, so a shape with equal layer values has the same tone
    // in every record, and unequal ones make the records differ.
    auto mixed = [&](const std::array<double, 3>& layer) {
        return mix[0] * layer[0] + mix[1] * layer[1] + mix[2] * layer[2];
    };
    auto horizon_at = [&](double x) {
        return s.horizon + s.horizon_wave * std::sin(s.horizon_freq * x + s.horizon_phase);
    };

    // The noise: coarse octaves (clouds, relief) and fine ones (texture), each
    // octave of equal strength as in natural pictures (power falling as 1/f^2).
    plane<float> coarse(size{w, h}), fine(size{w, h}), texture(size{w, h});
    // Cells double from 3 pixels up to half the longer side. For a frame 1000 wide they are 3 to
    // 384, eight octaves: 3, 6, 12 and 24 go to fine, 48 to 384 to coarse.
    const double largest = std::max(frame.width, frame.height) / 2.0;
    int octave = 0;
    for (double cell = 3; cell <= largest; cell *= 2, ++octave) {
        auto node = [&, octave](int i, int j) {
            double v = 0;
            // Four hash slots for each octave keep the three layers' noise apart. Records mix the
            // same three noises in different amounts, so their textures are related without being
            // equal.
            for (int k = 0; k < 3; ++k) v += mix[k] * signed_unit(hash(scene.seed, t_noise, octave * 4 + k, i, j));
            return v;
        };
        add_octave(cell < 48 ? fine : coarse, work, cell, 0.09f, node);
    }
    // Where the ground is textured (foliage, cloth) and where smooth; the same for every record.
    add_octave(texture, work, std::max(frame.width, frame.height) / 6.0, 1.0f,
               [&](int i, int j) { return signed_unit(hash(scene.seed, t_mask, 0, i, j)); });

    plane<float> out(size{w, h});
    for (int y = 0; y < h; ++y) {
        float* o = out.row(y);
        const float *co = coarse.row(y), *fi = fine.row(y), *tx = texture.row(y);
        // t is the height in the frame, 0 at the top and 1 at the bottom; it is limited because
        // the area may reach far outside the frame, where the gradients would run away.
        const double py = work.top + y, t = std::clamp(py / frame.height, -0.5, 1.5);
        for (int x = 0; x < w; ++x) {
            const double px = work.left + x;
            // y grows downwards, so this is 1 above the horizon and 0 below, soft over one pixel.
            const double sky = std::clamp(horizon_at(px) - py + 0.5, 0.0, 1.0);
            const double sky_value = mixed({0.78 - 0.4 * t, 0.5 - 0.1 * t, 0.92 - 0.3 * t});
            const double ground_value = mixed({0.45 - 0.1 * t, 0.5, 0.32 + 0.05 * t});
            // Texture runs from 0.3 to 2.5 times the fine noise, so a plate has both smooth and
            // busy ground. Without texture the fine noise disappears from sky and ground alike.
            const double texture_gain = scene.texture ? 0.3 + 2.2 * smoothstep(-0.2, 0.5, tx[x]) : 0.0;
            const double sky_part = sky_value + 0.5 * co[x] + (scene.texture ? 0.05 : 0.0) * fi[x];
            const double ground_part = ground_value + co[x] + texture_gain * fi[x];
            o[x] = float(sky * sky_part + (1 - sky) * ground_part);
        }
    }

    // Bounds come in frame pixels and are turned into the work area's own; a shape wholly outside
    // gives an empty range and paints nothing.
    auto paint = [&](double left, double top, double right, double bottom, auto cover, double value) {
        const int x0 = std::max(0, int(std::floor(left)) - work.left - 2);
        const int x1 = std::min(w - 1, int(std::ceil(right)) - work.left + 2);
        const int y0 = std::max(0, int(std::floor(top)) - work.top - 2);
        const int y1 = std::min(h - 1, int(std::ceil(bottom)) - work.top + 2);
        for (int y = y0; y <= y1; ++y) {
            float* o = out.row(y);
            for (int x = x0; x <= x1; ++x) {
                const double k = cover(double(work.left + x), double(work.top + y));
                // Half of the contrast beneath shows through, so shapes are not flat: a value of
                // 0.7 painted over 0.6 gives 0.7 + 0.5 * 0.1 = 0.75.
                if (k > 0) o[x] = float((1 - k) * o[x] + k * (value + 0.5 * (o[x] - 0.5)));
            }
        }
    };
    for (const box_shape& b : s.boxes)
        paint(
            b.left, b.top, b.right, b.bottom, [&](double x, double y) { return box_cover(b, x, y); },
            mixed(b.layer_values));
    auto ellipse_box = [](const ellipse_shape& e) {
        const double r = std::max(e.a, e.b) + 2;
        return std::array<double, 4>{e.cx - r, e.cy - r, e.cx + r, e.cy + r};
    };
    for (const ellipse_shape& e : s.objects) {
        const auto b = ellipse_box(e);
        paint(
            b[0], b[1], b[2], b[3], [&](double x, double y) { return ellipse_cover(e, x, y); }, mixed(e.layer_values));
    }

    // Runs after the shapes are painted, so they are inverted with the ground. The edge is
    // feathered over 2 % of the width and passes through mid grey: at k = 0.5 every value becomes
    // 0.5.
    if (scene.invert_red && c == channel::red) {  // a large red thing: bright where the others are dark
        const double soft = frame.width * 0.02;
        for (int y = 0; y < h; ++y) {
            float* o = out.row(y);
            for (int x = 0; x < w; ++x) {
                const double k = ellipse_cover(s.inverted, work.left + x, work.top + y, soft);
                o[x] = float((1 - k) * o[x] + k * (1 - o[x]));
            }
        }
    }
    if (scene.blue_only_object && c == channel::blue) {
        const auto b = ellipse_box(s.blue_object);
        paint(
            b[0], b[1], b[2], b[3], [&](double x, double y) { return ellipse_cover(s.blue_object, x, y); }, 0.97);
    }
    // Must come before the blown patch, whose 2.5 would otherwise be cut to 1 here and could fall
    // below white under a low gain.
    for (float& v : out.samples) v = std::clamp(v, 0.0f, 1.0f);
    if (scene.blown_patch) {
        const ellipse_shape& e = s.blown;
        const auto b = ellipse_box(e);
        const int x0 = std::max(0, int(b[0]) - work.left), x1 = std::min(w - 1, int(b[2]) - work.left);
        const int y0 = std::max(0, int(b[1]) - work.top), y1 = std::min(h - 1, int(b[3]) - work.top);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const double k = ellipse_cover(e, work.left + x, work.top + y);
                out.row(y)[x] = float((1 - k) * out.row(y)[x] + k * 2.5);
            }
    }
    // Blurs the margin too; the crop then removes it, so the pixels kept had real neighbours on
    // every side.
    blur(out, 0.7);
    return crop(out, {4, 4, 4 + area.width(), 4 + area.height()});
}

plane<float> make_photograph(std::uint64_t seed, size dims)
{
    scene_options scene;
    scene.seed = seed;
    plane<float> p = render_scene(scene, dims, channel::green, {0, 0, dims.width, dims.height});
    for (float& v : p.samples) v = std::clamp(v, 0.0f, 1.0f);
    return p;
}

study_plate make_case(const planted_case& planted)
{
    study_plate plate;
    // The case travels with its frames, because measure() works out the truth from it.
    plate.planted = planted;
    for (channel c : all_channels) {
        plate.frames[c] = render_frame(planted, c);
        apply_defects(plate.frames[c], planted, c);
    }
    return plate;
}

study_plate make_unusable(unusable kind, size frame, std::uint64_t seed)
{
    planted_case pc;
    pc.frame = frame;
    pc.scene.seed = seed;
    // Green and blue stay a normal pair with moderate shifts, on a frame 1000 wide 13 pixels for
    // blue; only red is replaced below.
    pc.truth[channel::blue].shift = {0.013 * frame.width, -0.008 * frame.height};
    pc.truth[channel::red].shift = {-0.011 * frame.width, 0.017 * frame.height};
    pc.defects.grain = 0.01;
    study_plate plate = make_case(pc);
    plane<float>& red = plate.frames[channel::red];
    switch (kind) {
    case unusable::blank: std::fill(red.samples.begin(), red.samples.end(), 0.5f); break;
    case unusable::noise: {
        random_stream r(hash(seed, t_unusable));
        for (float& v : red.samples) v = float(quantise(r.next(), 16));
        break;
    }
    case unusable::unrelated: {
        planted_case other = pc;
        // A whole second plate with the same size, shifts and grain setting is made and only its
        // red is kept, so red looks like a proper frame but shows another scene.
        other.scene.seed = mix64(seed ^ 0x5eed);
        red = make_case(other).frames[channel::red];
        break;
    }
    }
    return plate;
}

// ---------------------------------------------------------------------------

point_d evaluate(const reg::channel_transform& t, point_d p)
{
    // The global map comes first; the field, if there is one, adds a displacement looked up at p
    // itself, not at the mapped point.
    point_d a = t.global(p);
    if (!t.field || t.field->d.empty()) return a;
    const reg::displacement_grid& g = *t.field;
    auto locate = [](double v, double step, int nodes, int& i, double& f) {
        // Points outside the grid take the value at its edge. With a step of 10 and 4 nodes, v =
        // 25 gives i = 2 and f = 0.5, and v = 35 gives i = 2 and f = 1, the last node. The cell
        // index stops at nodes - 2 so that a right neighbour exists.
        double g = step > 0 ? std::clamp(v / step, 0.0, double(nodes - 1)) : 0.0;
        i = std::min(int(std::floor(g)), std::max(nodes - 2, 0));
        f = nodes > 1 ? g - i : 0.0;
    };
    int i = 0, j = 0;
    double fx = 0, fy = 0;
    locate(p.x - g.origin.x, g.step.x, g.nodes.width, i, fx);
    locate(p.y - g.origin.y, g.step.y, g.nodes.height, j, fy);
    auto node = [&](int di, int dj) {
        // Matters for a grid with a single node along an axis, where the neighbour would lie
        // outside; its weight is 0 there.
        const int ii = std::min(i + di, g.nodes.width - 1), jj = std::min(j + dj, g.nodes.height - 1);
        return g.d[std::size_t(jj) * std::size_t(g.nodes.width) + std::size_t(ii)];
    };
    const point_d d00 = node(0, 0), d10 = node(1, 0), d01 = node(0, 1), d11 = node(1, 1);
    a.x += (1 - fy) * ((1 - fx) * d00.x + fx * d10.x) + fy * ((1 - fx) * d01.x + fx * d11.x);
    a.y += (1 - fy) * ((1 - fx) * d00.y + fx * d10.y) + fy * ((1 - fx) * d01.y + fx * d11.y);
    return a;
}

case_error measure(const study_plate& plate, const reg::registration& r)
{
    const size frame = plate.planted.frame;
    // An empty output area (a registration that found no common area) is measured over the frame's size.
    const double w = r.output_area.width() > 0 ? r.output_area.width() : frame.width;
    const double h = r.output_area.height() > 0 ? r.output_area.height() : frame.height;
    constexpr int n = 8;  // grid intervals each way: 9 x 9 points, corners and centre among them
    case_error e;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const point_d p{(w - 1) * i / n, (h - 1) * j / n};
            // The reference's frame point shown, as a point of the scene (green's frame).
            const point_d g = truth_inverse(plate.planted, r.reference, evaluate(r.transform[r.reference], p));
            double worst = 0;
            for (channel c : all_channels) {
                if (c == r.reference) continue;
                const point_d got = evaluate(r.transform[c], p), want = plate.truth(c, g);
                double off = std::hypot(got.x - want.x, got.y - want.y);
                if (!std::isfinite(off)) off = std::numeric_limits<double>::infinity();
                e.channel_max[c] = std::max(e.channel_max[c], off);
                worst = std::max(worst, off);
            }
            if (!std::isfinite(worst)) worst = std::numeric_limits<double>::infinity();
            e.max_over_grid = std::max(e.max_over_grid, worst);
            if ((i == 0 || i == n) && (j == 0 || j == n)) e.corner_max = std::max(e.corner_max, worst);
            if (i == n / 2 && j == n / 2) e.centre = worst;
        }
    // The misregistration the output truly has where the residual was measured,
    // as the residual is read: each channel's p95, the larger.
    for (channel c : all_channels) {
        std::vector<double> at_tiles;
        for (const reg::tile_residual& t : r.tiles[c]) {
            const point_d p{t.at.x - r.output_area.left, t.at.y - r.output_area.top};
            const point_d g = truth_inverse(plate.planted, r.reference, evaluate(r.transform[r.reference], p));
            const point_d got = evaluate(r.transform[c], p), want = plate.truth(c, g);
            at_tiles.push_back(std::hypot(got.x - want.x, got.y - want.y));
        }
        if (at_tiles.empty()) continue;
        std::sort(at_tiles.begin(), at_tiles.end());
        e.at_tiles_p95 =
            std::max(e.at_tiles_p95, at_tiles[std::size_t(std::lround(0.95 * double(at_tiles.size() - 1)))]);
    }
    return e;
}

// ---------------------------------------------------------------------------

namespace {

// printf's text appended to `out`.
template <class... Values>
void append(std::string& out, const char* format, Values... values)
{
    // Longer text is cut at 63 characters, so each call should add one short term.
    char text[64];
    std::snprintf(text, sizeof text, format, values...);
    out.append(text);
}

}  // namespace

// Terms that are zero are left out, except the shift. The case shift-2pct at 1000 pixels reads "B
// +20.3,-12.0; R -18.0,+18.3".
std::string describe(const planted_case& pc)
{
    std::string out;
    for (channel c : {channel::blue, channel::red}) {
        const planted_transform& t = pc.truth[c];
        if (!out.empty()) out.append("; ");
        append(out, "%s %+.1f,%+.1f", c == channel::blue ? "B" : "R", t.shift.x, t.shift.y);
        if (t.rotation_deg != 0) append(out, " r%+.2fd", t.rotation_deg);
        if (t.scale != 0) append(out, " s%+.2f%%", t.scale * 100);
        if (t.shear != 0) append(out, " h%+.2f%%", t.shear * 100);
        if (t.warp_px != 0) append(out, " w%.1fpx", t.warp_px);
    }
    return out;
}

namespace {

// A channel's planted map: shift in fractions of the frame plus whole-frame-independent pixels.
struct planted_move {
    // study_cases fills these by position, so the order of the fields must not change. fx and fy
    // are fractions of width and height, px and py are added in pixels, rot is in degrees, and
    // scale and shear are fractions: 0.01 is 1 %.
    double fx = 0, fy = 0, px = 0, py = 0, rot = 0, scale = 0, shear = 0, warp = 0;
};

planted_case plant(int frame_px, std::uint64_t seed, planted_move blue, planted_move red, defect_set defects = {},
                   scene_options scene = {})
{
    planted_case pc;
    pc.frame = {frame_px, frame_px * 4 / 5};  // plates' frames are seldom square
    // Overrides any seed in the scene passed in; the case's own seed decides.
    scene.seed = seed;
    pc.scene = scene;
    auto set = [&](channel c, const planted_move& m) {
        planted_transform& t = pc.truth[c];
        // At 1000 pixels the frame is 1000 x 800, so fx = 0.02 with px = 0.3 gives 20.3 and fy =
        // -0.015 gives -12.
        t.shift = {m.fx * pc.frame.width + m.px, m.fy * pc.frame.height + m.py};
        t.rotation_deg = m.rot, t.scale = m.scale, t.shear = m.shear, t.warp_px = m.warp;
        // The index makes red's warp differ from blue's within a case; an equal seed would bend
        // both alike.
        t.warp_seed = seed * 31 + index_of(c);
    };
    set(channel::blue, blue);
    set(channel::red, red);
    pc.defects = defects;
    return pc;
}

defect_set mild()
{
    defect_set d;
    d.gain = {{0.92, 1.0, 1.06}};
    d.gamma = {{1.05, 1.0, 0.95}};
    d.grain = 0.008;
    return d;
}

// What is set here replaces the caller's value, and the rest, such as jpeg_q75, passes through. A
// change to gain, grain or dust must therefore be made to the result, as the case worst does with
// its JPEG step.
defect_set everything(defect_set d = mild())
{
    d.gain = {{0.6, 1.0, 1.25}};
    d.gamma = {{0.8, 1.0, 1.3}};
    d.vignetting = 0.35;
    d.border = 0.035;
    d.grain = 0.03;
    d.dust = 60;
    d.scratch = true;
    d.hot_pixels = 20;
    return d;
}

}  // namespace

std::vector<named_case> study_cases(int n)
{
    // The moderate misregistration the defect cases share.
    const planted_move b{0.021, -0.013, 0.31, 0.17, 0.2, 0.002, 0, 0};
    // At 1000 pixels blue moves by (21.31, -10.23) and red by (-17.43, 19.42), with slight
    // rotation and scale.
    const planted_move r{-0.017, 0.024, -0.43, 0.22, -0.15, -0.0015, 0, 0};
    // Takes a copy, changes it and returns it, so a case can state only how it departs from
    // mild().
    auto with = [](defect_set d, auto change) {
        change(d);
        return d;
    };
    auto scene = [](auto change) {
        scene_options s;
        change(s);
        return s;
    };
    const std::string t = "transform", d = "defect";
    // Each case has a seed of its own and so its own scene. Changing a seed replaces the picture,
    // and earlier results for that case can no longer be compared.
    std::vector<named_case> cases{
        {"identity", true, plant(n, 101, {}, {}, mild()), t + ": none"},
        {"shift-subpixel", false, plant(n, 102, {0, 0, 0.37, -0.61}, {0, 0, -0.44, 0.29}, mild()),
         t + ": translation below a pixel"},
        {"shift-2pct", true, plant(n, 103, {0.02, -0.015, 0.3}, {-0.018, 0.022, 0, 0.7}, mild()),
         t + ": translation 2 %"},
        {"shift-8pct", false, plant(n, 104, {0.08, 0.05, 0.12}, {-0.06, -0.075, 0.55}, mild()),
         t + ": translation 8 %"},
        {"shift-14pct", false, plant(n, 105, {0.145, -0.10, 0.4}, {-0.12, 0.145, 0, -0.3}, mild()),
         t + ": translation near the 15 % limit"},
        {"rotate-0.3", false, plant(n, 106, {0.01, 0, 0, 0, 0.3}, {0, 0.012, 0, 0, -0.25}, mild()),
         t + ": rotation 0.3 deg"},
        {"rotate-1", true, plant(n, 107, {0.004, 0.01, 0, 0, 1.0}, {-0.01, 0.003, 0, 0, -0.8}, mild()),
         t + ": rotation 1 deg"},
        {"scale-0.5pct", false, plant(n, 108, {0.01, 0.01, 0, 0, 0, 0.005}, {0, -0.01, 0, 0, 0, -0.004}, mild()),
         t + ": scale 0.5 %"},
        {"scale-1pct", false, plant(n, 109, {0.02, 0, 0, 0, 0, 0.01}, {-0.01, 0.01, 0, 0, 0, -0.008}, mild()),
         t + ": scale 1 %"},
        {"shear", true, plant(n, 110, {0, 0.01, 0, 0, 0, 0, 0.004}, {0.01, 0, 0, 0, 0, 0, -0.003}, mild()),
         t + ": shear 0.3-0.4 %"},
        {"similarity", false, plant(n, 111, {0.05, -0.03, 0, 0, 0.6, 0.007}, {-0.04, 0.05, 0, 0, -0.5, -0.006}, mild()),
         t + ": shift, rotation and scale"},
        {"affine", true,
         plant(n, 112, {0.06, 0.02, 0, 0, 0.4, 0.005, 0.003}, {-0.03, -0.05, 0, 0, -0.35, -0.004, -0.002}, mild()),
         t + ": shift, rotation, scale and shear"},
        {"affine-large", false,
         plant(n, 113, {0.14, -0.09, 0, 0, 1.0, 0.01, 0.005}, {-0.11, 0.14, 0, 0, -0.9, -0.009, -0.004}, mild()),
         t + ": all affine terms at their largest"},
        {"warp-1px", false, plant(n, 114, {0.03, 0, 0, 0, 0, 0, 0, 1}, {0, -0.03, 0, 0, 0, 0, 0, 1}, mild()),
         t + ": smooth field of 1 px"},
        {"warp-2px", true, plant(n, 115, {0.02, 0.01, 0, 0, 0.2, 0, 0, 2}, {-0.01, 0.02, 0, 0, -0.2, 0, 0, 2}, mild()),
         t + ": smooth field of 2 px"},
        {"warp-2px-affine", false,
         plant(n, 116, {0.05, -0.02, 0, 0, 0.8, 0.008, 0.002, 2}, {-0.04, 0.03, 0, 0, -0.6, -0.006, 0, 2}, mild()),
         t + ": affine and a field of 2 px"},
        {"gain-gamma", false,
         plant(n, 117, b, r,
               with(mild(),
                    [](defect_set& x) {
                        x.gain = {{0.45, 1.0, 1.4}};
                        // With gain 1.4 and gamma 1.6, samples above about 0.81 clip to white, so
                        // that frame loses highlights as well as changing tone.
                        x.gamma = {{0.6, 1.0, 1.6}};
                    })),
         d + ": gain and gamma unlike per frame"},
        {"vignetting", true, plant(n, 118, b, r, with(mild(), [](defect_set& x) { x.vignetting = 0.45; })),
         d + ": strong vignetting"},
        {"border-dark", false, plant(n, 119, b, r, with(mild(), [](defect_set& x) { x.border = 0.045; })),
         d + ": dark borders of uneven width"},
        {"border-bright", false,
         plant(n, 120, b, r,
               with(mild(),
                    [](defect_set& x) {
                        x.border = 0.03;
                        x.bright_border = true;
                    })),
         d + ": bright borders of uneven width"},
        {"grain-heavy", true, plant(n, 121, b, r, with(mild(), [](defect_set& x) { x.grain = 0.06; })),
         d + ": heavy film grain"},
        {"dust", false, plant(n, 122, b, r, with(mild(), [](defect_set& x) { x.dust = 150; })), d + ": dust specks"},
        {"scratch", false, plant(n, 123, b, r, with(mild(), [](defect_set& x) { x.scratch = true; })),
         d + ": one scratch along the plate, same place in every frame"},
        {"blown-patch", true, plant(n, 124, b, r, mild(), scene([](scene_options& s) { s.blown_patch = true; })),
         d + ": a flat saturated patch"},
        {"hot-pixels", false, plant(n, 125, b, r, with(mild(), [](defect_set& x) { x.hot_pixels = 100; })),
         d + ": isolated hot pixels"},
        {"jpeg-q75", false, plant(n, 126, b, r, with(mild(), [](defect_set& x) { x.jpeg_q75 = true; })),
         d + ": 8 bits, JPEG quality 75 blocks"},
        {"low-contrast", false,
         plant(n, 127, b, r,
               with(mild(),
                    [](defect_set& x) {
                        x.gain = {{0.12, 0.15, 0.1}};
                        // Grain is halved while the signal falls to about an eighth, so relative
                        // to the picture the grain is roughly four times as strong as in mild().
                        x.grain = 0.004;
                    })),
         d + ": a faint plate, about 10 % of the range"},
        {"inverted-red", true, plant(n, 128, b, r, mild(), scene([](scene_options& s) { s.invert_red = true; })),
         d + ": red's contrast inverted over a large area"},
        {"blue-only-object", false,
         plant(n, 129, b, r, mild(), scene([](scene_options& s) { s.blue_only_object = true; })),
         d + ": a large object in the blue record only"},
        {"smooth-scene", false, plant(n, 130, b, r, mild(), scene([](scene_options& s) { s.texture = false; })),
         d + ": little texture: gradients and shapes"},
        {"all-defects", true, plant(n, 131, b, r, everything()), d + ": every frame defect at once"},
        {"all-defects-affine", false,
         plant(n, 132, {0.12, -0.07, 0, 0, 0.9, 0.009, 0.003}, {-0.1, 0.12, 0, 0, -0.7, -0.008, -0.003}, everything()),
         "both: large affine and every frame defect"},
        {"all-defects-warp", false,
         plant(n, 133, {0.04, 0.03, 0, 0, 0.5, 0.004, 0, 2}, {-0.03, -0.04, 0, 0, -0.4, -0.003, 0, 1.5}, everything(),
               scene([](scene_options& s) { s.invert_red = true; })),
         "both: field of 2 px, inverted red and every frame defect"},
        {"warp-affine-tuned", true,
         plant(n, 135, {0.03, 0.04, 0, 0, -0.5, 0.005, -0.002, 1.5}, {0.02, -0.05, 0, 0, 0.4, -0.005, 0.002, 2},
               mild()),
         t + ": affine and a field of 1.5-2 px (a tuning twin of warp-2px-affine)"},
        {"defects-warp-tuned", true,
         plant(n, 136, {-0.04, 0.02, 0, 0, -0.3, 0.003, 0, 1.5}, {0.03, 0.03, 0, 0, 0.35, -0.004, 0, 2}, everything()),
         "both: field of 1.5-2 px and every frame defect (a tuning twin of all-defects-warp)"},
        {"border-dark-tuned", true, plant(n, 1119, b, r, with(mild(), [](defect_set& x) { x.border = 0.045; })),
         d + ": dark borders of uneven width (a tuning twin of border-dark: red's best coarse peak lies elsewhere)"},
        {"worst", false,
         plant(n, 134, {0.145, 0.1, 0, 0, 1.0, 0.01, 0.004, 2}, {-0.13, -0.14, 0, 0, -1.0, -0.01, -0.004, 2},
               with(everything(), [](defect_set& x) { x.jpeg_q75 = true; }), scene([](scene_options& s) {
                   s.invert_red = true;
                   s.blue_only_object = true;
                   s.blown_patch = true;
               })),
         "both: every transform term at its largest and every defect"},
    };
    return cases;
}

named_case reseeded(named_case c, std::uint64_t n)
{
    // Changes the picture, the defects' random places and the warps' shapes but keeps the planted
    // shifts, rotations, scales and amplitudes, so the case is as hard in kind. With n = 0 it is
    // the same case; c is a copy, so the caller's is untouched.
    c.planted.scene.seed += n;
    for (planted_transform& t : c.planted.truth.items) t.warp_seed += n;
    return c;
}

std::vector<named_unusable> unusable_cases()
{
    // These seeds are not used in study_cases, so the scenes here are different ones.
    return {{"blank-red", unusable::blank, 201},
            {"noise-red", unusable::noise, 202},
            {"unrelated-red", unusable::unrelated, 203}};
}

}  // namespace zorv::study
