#include "register/tiles.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "core/parallel.h"

namespace zorv::reg {
namespace {

void keys_weights(double t, double w[4])
{
    const double a = -0.5;
    const double t2 = t * t, t3 = t2 * t;
    w[0] = a * (t3 - 2 * t2 + t);
    w[1] = (a + 2) * t3 - (a + 3) * t2 + 1;
    w[2] = -(a + 2) * t3 + (2 * a + 3) * t2 - a * t;
    w[3] = -a * (t3 - t2);
}

point_d to_level(point_d frame, int factor) { return {(frame.x + 0.5) / factor - 0.5, (frame.y + 0.5) / factor - 0.5}; }
point_d to_frame(point_d level, int factor) { return {(level.x + 0.5) * factor - 0.5, (level.y + 0.5) * factor - 0.5}; }

// Pearson's coefficient of two equal-sized runs of values.
struct correlator {
    double sa = 0, saa = 0;
    int n = 0;
    void set_a(const std::vector<float>& a)
    {
        sa = saa = 0;
        for (const float v : a) sa += v, saa += double(v) * v;
        n = int(a.size());
    }
};

// The sums of a square patch's values and of their squares over any square
// window of it, each from four reads of its summed areas.
class window_sums {
public:
    void of(const std::vector<float>& v, int side)
    {
        side_ = side + 1;
        sum_.assign(std::size_t(side_) * side_, 0);
        squares_.assign(sum_.size(), 0);
        for (int y = 0; y < side; ++y) {
            double line = 0, line_squares = 0;
            for (int x = 0; x < side; ++x) {
                const double value = v[std::size_t(y) * side + std::size_t(x)];
                line += value, line_squares += value * value;
                sum_[at(x + 1, y + 1)] = sum_[at(x + 1, y)] + line;
                squares_[at(x + 1, y + 1)] = squares_[at(x + 1, y)] + line_squares;
            }
        }
    }
    // Over the window of `t` a side whose top left value is (left, top).
    [[nodiscard]] std::pair<double, double> over(int left, int top, int t) const
    {
        auto box = [&](const std::vector<double>& s) {
            return s[at(left + t, top + t)] - s[at(left, top + t)] - s[at(left + t, top)] + s[at(left, top)];
        };
        return {box(sum_), box(squares_)};
    }

private:
    [[nodiscard]] std::size_t at(int x, int y) const { return std::size_t(y) * side_ + std::size_t(x); }
    int side_ = 0;
    std::vector<double> sum_, squares_;
};

// The sum of the products of two runs of n values: in eight single-precision
// lanes the compiler turns into vector instructions (a row of a tile is short
// enough for single precision), then added up in double.
double row_product(const float* a, const float* b, int n)
{
    float lanes[8] = {};
    int x = 0;
    for (; x + 8 <= n; x += 8)
        for (int l = 0; l < 8; ++l) lanes[l] += a[x + l] * b[x + l];
    double sum = 0;
    for (; x < n; ++x) sum += double(a[x]) * b[x];
    for (const float l : lanes) sum += l;
    return sum;
}

// The magnitude of the Sobel gradient at (x, y), which has neighbours all round.
float sobel(const level_view& level, int x, int y)
{
    auto v = [&](int dx, int dy) { return level.at(x + dx, y + dy); };
    const float gx = (v(1, -1) + 2 * v(1, 0) + v(1, 1)) - (v(-1, -1) + 2 * v(-1, 0) + v(-1, 1));
    const float gy = (v(-1, 1) + 2 * v(0, 1) + v(1, 1)) - (v(-1, -1) + 2 * v(0, -1) + v(1, -1));
    return std::sqrt(gx * gx + gy * gy);
}

// A sharp tile whose scores peak again within this of their best, two or
// more shifts from it, matches two places almost alike (a repeated pattern, an
// edge it could slide along, a detail the records show differently): which of
// them it takes can turn on a hundredth of a pixel of the map, so it says
// nothing sure. (On a plate of no shift one such tile, sharp at 0.97, read
// 0.2 px in one survey and 1.7 px in the next, and alone made the plate
// suspect.) A weaker tile's scores are bumpy with grain: it is taken for as
// imprecise as it is, and setting such tiles aside too left the study's warped
// plates with every defect too few to fit a local field on.
constexpr double rival_peak_margin = 0.03;

// Whether a grid of scores, (2 reach + 1) a side with shift (0, 0) in the
// middle, has a local maximum within rival_peak_margin of its best at
// (best_x, best_y) that lies two or more shifts from it.
bool has_rival_peak(const std::vector<double>& scores, int reach, int best_x, int best_y)
{
    const int side = 2 * reach + 1;
    auto score_at = [&](int dx, int dy) { return scores[std::size_t(dy + reach) * side + std::size_t(dx + reach)]; };
    const double least = score_at(best_x, best_y) - rival_peak_margin;
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            if (std::max(std::abs(dx - best_x), std::abs(dy - best_y)) < 2 || score_at(dx, dy) < least) continue;
            bool local_maximum = true;
            for (int ny = std::max(-reach, dy - 1); ny <= std::min(reach, dy + 1); ++ny)
                for (int nx = std::max(-reach, dx - 1); nx <= std::min(reach, dx + 1); ++nx)
                    local_maximum = local_maximum && score_at(nx, ny) <= score_at(dx, dy);
            if (local_maximum) return true;
        }
    return false;
}

// The sub-pixel place of a peak from its value and its two neighbours.
double parabola_peak(double before, double at, double after)
{
    const double d = before - 2 * at + after;
    if (d >= 0) return 0;
    return std::clamp(0.5 * (before - after) / d, -0.5, 0.5);
}

// cubic_at with the level's samples read by `sample(x, y)`: one kind of
// sample chosen once per point, not once per sample.
template <class Sample>
float cubic_with(const level_view& level, double x, double y, Sample sample)
{
    const int w = level.dims().width, h = level.dims().height;
    const double fx = std::floor(x), fy = std::floor(y);
    const int ix = int(fx), iy = int(fy);
    double wx[4], wy[4];
    keys_weights(x - fx, wx);
    keys_weights(y - fy, wy);
    double sum = 0;
    if (ix >= 1 && iy >= 1 && ix + 2 < w && iy + 2 < h) {  // the usual case: no edge to hold
        for (int j = 0; j < 4; ++j)
            sum += wy[j] * (wx[0] * sample(ix - 1, iy - 1 + j) + wx[1] * sample(ix, iy - 1 + j) +
                            wx[2] * sample(ix + 1, iy - 1 + j) + wx[3] * sample(ix + 2, iy - 1 + j));
        return float(sum);
    }
    for (int j = 0; j < 4; ++j) {
        const int row = std::clamp(iy - 1 + j, 0, h - 1);
        double line = 0;
        for (int i = 0; i < 4; ++i) line += wx[i] * sample(std::clamp(ix - 1 + i, 0, w - 1), row);
        sum += wy[j] * line;
    }
    return float(sum);
}

}  // namespace

float cubic_at(const level_view& level, double x, double y)
{
    if (level.floats)
        return cubic_with(level, x, y, [&](int i, int j) { return level.normalised(level.floats->row(j)[i]); });
    if (level.table) {
        const float* table = level.table->data();
        return cubic_with(level, x, y, [&](int i, int j) { return table[level.integers->row(j)[i]]; });
    }
    return cubic_with(level, x, y, [&](int i, int j) { return level.normalised(float(level.integers->row(j)[i])); });
}

namespace {

// What one tile of a survey came to.
struct tile_outcome {
    bool usable = false;  // on both usable areas, as far as the channel's patch reaches
    std::optional<tile_shift> shift;
};

// The tile centred on `centre` (a reference frame point): where the channel shows it, if surely.
tile_outcome measure_tile(const tile_request& q, point_d centre)
{
    tile_outcome out;
    const int f = q.reference.factor, t = q.tile, r = q.reach;
    const int side = t + 2 * r + 2;  // the channel's patch, with a pixel for the gradient all round
    const level_view& ref = q.reference;
    const double half = (t / 2.0 + r + 1) * f;  // the channel's patch reaches this far
    for (const double ux : {-half, 0.0, half})
        for (const double uy : {-half, 0.0, half}) {
            const point_d p{centre.x + ux, centre.y + uy};
            if (!q.reference_usable(p) || !q.channel_usable(q.map(p))) return out;
        }
    out.usable = true;

    // The reference tile's gradient, in level pixels.
    const point_d c = to_level(centre, f);
    const int x0 = int(std::lround(c.x)) - t / 2, y0 = int(std::lround(c.y)) - t / 2;
    if (x0 < 1 || y0 < 1 || x0 + t + 1 >= ref.dims().width || y0 + t + 1 >= ref.dims().height) return out;
    std::vector<float> a(std::size_t(t) * t);
    for (int y = 0; y < t; ++y)
        for (int x = 0; x < t; ++x) a[std::size_t(y) * t + std::size_t(x)] = sobel(ref, x0 + x, y0 + y);
    const point_d tile_centre = to_frame({x0 + (t - 1) / 2.0, y0 + (t - 1) / 2.0}, f);
    correlator k;
    k.set_a(a);
    const double var_a = k.saa - k.sa * k.sa / k.n;
    if (var_a <= 1e-9 * k.n) return out;
    // The tile about its mean: the products below then need no large sum taken
    // off them, which single precision could not carry on a nearly flat window.
    const float mean_a = float(k.sa / k.n);
    for (float& v : a) v -= mean_a;

    // The channel's pixels where the map puts the tile and its surroundings, then their gradient.
    // The map is read at each row's ends and followed linearly between: exact for the global
    // maps, and within a thousandth of a pixel for the smooth local field.
    std::vector<float> patch(std::size_t(side) * side), g(patch.size());
    for (int y = 0; y < side; ++y) {
        const double row = y0 - r - 1 + y;
        const point_d first = to_level(q.map(to_frame({double(x0 - r - 1), row}, f)), f);
        const point_d last = to_level(q.map(to_frame({double(x0 - r - 1 + side - 1), row}, f)), f);
        const double step_x = (last.x - first.x) / (side - 1), step_y = (last.y - first.y) / (side - 1);
        for (int x = 0; x < side; ++x)
            patch[std::size_t(y) * side + std::size_t(x)] =
                cubic_at(q.channel, first.x + step_x * x, first.y + step_y * x);
    }
    for (int y = 1; y + 1 < side; ++y)
        for (int x = 1; x + 1 < side; ++x) {
            auto at = [&](int dx, int dy) { return patch[std::size_t(y + dy) * side + std::size_t(x + dx)]; };
            const float gx = (at(1, -1) + 2 * at(1, 0) + at(1, 1)) - (at(-1, -1) + 2 * at(-1, 0) + at(-1, 1));
            const float gy = (at(-1, 1) + 2 * at(0, 1) + at(1, 1)) - (at(-1, -1) + 2 * at(0, -1) + at(1, -1));
            g[std::size_t(y) * side + std::size_t(x)] = std::sqrt(gx * gx + gy * gy);
        }

    // Pearson's coefficient at every shift within the reach: the channel's sums
    // over each shifted window from its summed areas, the products row by row.
    window_sums sums;
    sums.of(g, side);
    std::vector<double> scores(std::size_t(2 * r + 1) * (2 * r + 1));
    int best = -1;
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            const int left = r + 1 + dx, top = r + 1 + dy;
            double sab = 0;
            for (int y = 0; y < t; ++y)
                sab += row_product(a.data() + std::size_t(y) * t,
                                   g.data() + std::size_t(y + top) * side + std::size_t(left), t);
            const auto [sb, sbb] = sums.over(left, top, t);
            const double var_b = sbb - sb * sb / k.n;
            // The covariance is sab alone: the tile's values sum to nothing.
            const double score = var_b > 1e-9 * k.n ? sab / std::sqrt(var_a * var_b) : -1;
            const std::size_t at = std::size_t(dy + r) * (2 * r + 1) + std::size_t(dx + r);
            scores[at] = score;
            if (best < 0 || score > scores[std::size_t(best)]) best = int(at);
        }
    const int bx = best % (2 * r + 1) - r, by = best / (2 * r + 1) - r;
    const double peak = scores[std::size_t(best)];
    // A peak on the edge of the reach, a weak one, or a sharp one with a rival says nothing sure.
    if (std::abs(bx) == r || std::abs(by) == r || peak < least_correlation ||
        (peak >= sharp_correlation && has_rival_peak(scores, r, bx, by)))
        return out;
    auto score_at = [&](int dx, int dy) { return scores[std::size_t(dy + r) * (2 * r + 1) + std::size_t(dx + r)]; };
    const double sx = bx + parabola_peak(score_at(bx - 1, by), peak, score_at(bx + 1, by));
    const double sy = by + parabola_peak(score_at(bx, by - 1), peak, score_at(bx, by + 1));

    // The tile's content lies at the reference point tile_centre + (sx, sy) level pixels,
    // as the map reads the channel: that is where the channel shows it.
    const point_d shifted{tile_centre.x + sx * f, tile_centre.y + sy * f};
    const point_d found = q.map(shifted), predicted = q.map(tile_centre);
    out.shift = tile_shift{tile_centre, found, {found.x - predicted.x, found.y - predicted.y}, peak};
    return out;
}

}  // namespace

tile_survey survey_tiles(const tile_request& q)
{
    const int f = q.reference.factor, t = q.tile, r = q.reach;
    // Where the tiles are evidence (counted, their residual read), no closer than
    // half their size: on a small frame, fewer of them, each its own
    // evidence rather than a near copy of its neighbour.
    const double span = std::min(q.frame.width, q.frame.height) - 2.0 * (t / 2.0 + r + 2) * f;
    const int across = q.spaced ? std::clamp(int(span / (0.5 * t * f)) + 1, 2, q.across) : q.across;
    // Tile centres spread over the frame out to a tile and the reach from its edges,
    // so that its corners are measured too; row by row.
    std::vector<point_d> centres;
    const double margin = (t / 2.0 + r + 2) * f;
    for (int j = 0; j < across; ++j)
        for (int i = 0; i < across; ++i)
            centres.push_back({margin + (q.frame.width - 2 * margin) * i / (across - 1.0),
                               margin + (q.frame.height - 2 * margin) * j / (across - 1.0)});
    // Each tile measured on its own (by either thread), then taken in that order.
    std::vector<tile_outcome> outcomes(centres.size());
    shared_loop(int(centres.size()),
                [&](int i) { outcomes[std::size_t(i)] = measure_tile(q, centres[std::size_t(i)]); });
    tile_survey out;
    for (const tile_outcome& o : outcomes) {
        out.tried += o.usable ? 1 : 0;
        if (o.shift) out.shifts.push_back(*o.shift);
    }
    return out;
}

std::vector<point_pair> pairs_of(const tile_survey& s)
{
    std::vector<point_pair> pairs;
    for (const tile_shift& t : s.shifts) pairs.push_back({t.centre, t.found, t.correlation >= sharp_correlation});
    return pairs;
}

}  // namespace zorv::reg
