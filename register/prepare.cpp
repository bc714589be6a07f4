#include "register/prepare.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/parallel.h"

namespace zorv::reg {
namespace {

// The low-th and high-th quantiles (low <= high) of one regular sample of the
// values (at most about 2^18 of them): a single pass over the frame serves both.
template <class T>
std::pair<float, float> quantiles_of(const plane<T>& frame, double low, double high)
{
    const std::size_t n = frame.samples.size();
    const std::size_t stride = std::max<std::size_t>(1, n / (std::size_t{1} << 18));
    std::vector<float> sample;
    sample.reserve(n / stride + 1);
    for (std::size_t k = 0; k < n; k += stride)
        if (std::isfinite(float(frame.samples[k]))) sample.push_back(float(frame.samples[k]));
    if (sample.empty()) return {0, 0};
    const auto at = [&](double q) { return sample.begin() + std::ptrdiff_t(q * double(sample.size() - 1)); };
    std::nth_element(sample.begin(), at(low), sample.end());
    const float low_value = *at(low);
    // What lies beyond the low quantile's place holds the high one (or it is that place).
    std::nth_element(at(low), at(high), sample.end());
    return {low_value, *at(high)};
}

// Grows the unusable pixels (0) by `r` in each direction, separably.
void erode(mask& m, int r)
{
    const int w = m.dims.width, h = m.dims.height;
    std::vector<std::uint8_t> line;
    auto erode_line = [&](std::uint8_t* first, int count, int step) {
        line.assign(std::size_t(count), 1);
        int last_bad = -r - 1;
        for (int i = 0; i < count; ++i) {
            if (!first[std::ptrdiff_t(i) * step]) last_bad = i;
            if (i - last_bad <= r) line[std::size_t(i)] = 0;
        }
        last_bad = count + r + 1;
        for (int i = count - 1; i >= 0; --i) {
            if (!first[std::ptrdiff_t(i) * step]) last_bad = i;
            if (last_bad - i <= r) line[std::size_t(i)] = 0;
        }
        for (int i = 0; i < count; ++i) first[std::ptrdiff_t(i) * step] = line[std::size_t(i)];
    };
    for (int y = 0; y < h; ++y) erode_line(m.row(y), w, 1);
    for (int x = 0; x < w; ++x) erode_line(m.samples.data() + x, h, w);
}

template <class T>
level_view scaled_view(const plane<T>& frame, level_view v)
{
    const auto [low, high] = quantiles_of(frame, 0.005, 0.995);
    v.low = low;
    v.scale = high > low ? 1.0f / (high - low) : 0.0f;
    return v;
}

}  // namespace

level_view normalised_view(const image& frame) { return scaled_view(frame, {&frame, nullptr, 0, 1, 1}); }

level_view normalised_view(const plane<std::uint16_t>& frame)
{
    level_view v = scaled_view(frame, {nullptr, &frame, 0, 1, 1});
    auto table = std::make_shared<std::vector<float>>(std::size_t(1) << 16);
    for (std::size_t i = 0; i < table->size(); ++i) (*table)[i] = v.normalised(float(i));
    v.table = std::move(table);
    return v;
}

level_view view_of(const image& level, int factor) { return {&level, nullptr, 0, 1, factor}; }

void level_view::read_row(int y, float* out) const
{
    const int w = dims().width;
    if (floats) {
        const float* from = floats->row(y);
        for (int x = 0; x < w; ++x) out[x] = normalised(from[x]);
    } else {
        const std::uint16_t* from = integers->row(y);
        if (table)
            for (int x = 0; x < w; ++x) out[x] = (*table)[from[x]];
        else
            for (int x = 0; x < w; ++x) out[x] = normalised(float(from[x]));
    }
}

image materialised(const level_view& level)
{
    image out(level.dims());
    for (int y = 0; y < out.dims.height; ++y) level.read_row(y, out.row(y));
    return out;
}

image halved(const level_view& level)
{
    image out({level.dims().width / 2, level.dims().height / 2});
    // Bands of rows, each halved on its own (by either thread).
    constexpr int band = 32;
    shared_loop((out.dims.height + band - 1) / band, [&](int k) {
        std::vector<float> upper(std::size_t(level.dims().width)), lower(upper.size());
        for (int y = k * band; y < std::min(out.dims.height, (k + 1) * band); ++y) {
            level.read_row(2 * y, upper.data());
            level.read_row(2 * y + 1, lower.data());
            float* to = out.row(y);
            for (int x = 0; x < out.dims.width; ++x)
                to[x] = 0.25f * (upper[std::size_t(2 * x)] + upper[std::size_t(2 * x + 1)] + lower[std::size_t(2 * x)] +
                                 lower[std::size_t(2 * x + 1)]);
        }
    });
    return out;
}

image gradient_magnitude(const image& level)
{
    const int w = level.dims.width, h = level.dims.height;
    image out(level.dims);
    for (int y = 1; y + 1 < h; ++y) {
        const float* up = level.row(y - 1);
        const float* mid = level.row(y);
        const float* down = level.row(y + 1);
        float* to = out.row(y);
        for (int x = 1; x + 1 < w; ++x) {
            const float gx = (up[x + 1] + 2 * mid[x + 1] + down[x + 1]) - (up[x - 1] + 2 * mid[x - 1] + down[x - 1]);
            const float gy = (down[x - 1] + 2 * down[x] + down[x + 1]) - (up[x - 1] + 2 * up[x] + up[x + 1]);
            to[x] = std::sqrt(gx * gx + gy * gy);
        }
    }
    return out;
}

namespace {

// A black or saturated area's fringe (a plate border's edge, blurred by the
// scan and by halving, whose grain lifts some of it over the black limit) is
// part of it: the area takes in the pixels up to `reach` from it that are
// nearly as dark (or bright), so that the margin is counted from the edge
// itself. Only so far: a bright sky beside a blown-out patch stays usable.
void leave_out_dim_fringes(mask& m, const image& mean, int reach)
{
    if (reach <= 0) return;
    const int w = m.dims.width, h = m.dims.height;
    auto dark = [&](int x, int y) { return mean.row(y)[x] < 0.5f; };
    auto fringe = [&](int x, int y) {
        const float mu = mean.row(y)[x];
        return m.row(y)[x] != 0 && (mu < 0.05f || mu > 0.95f);
    };
    std::vector<point> front;
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 1; x + 1 < w; ++x)
            if (!m.row(y)[x]) front.push_back({x, y});
    for (int step = 0; step < reach && !front.empty(); ++step) {
        std::vector<point> next;
        for (const point p : front)
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i) {
                    const int x = p.x + i, y = p.y + j;
                    if (x < 1 || y < 1 || x + 1 >= w || y + 1 >= h || !fringe(x, y)) continue;
                    if (dark(x, y) != dark(p.x, p.y)) continue;
                    m.row(y)[x] = 0;
                    next.push_back({x, y});
                }
        front = std::move(next);
    }
}

}  // namespace

mask usable_area(const image& normalised_level, int margin, int fringe)
{
    // Judged on each pixel's 3 x 3 neighbourhood: an area, not a lone dark or
    // bright pixel, is saturated or black; and an area far flatter than the
    // picture's typical detail (a plate's border, a clear sky) says nothing,
    // while its edge (a border's, which does not move with the picture) would
    // mislead: both are left out with what lies within `margin` of them.
    const image& v = normalised_level;
    mask m(v.dims);
    image deviation(v.dims), mean(v.dims);
    for (int y = 1; y + 1 < v.dims.height; ++y)
        for (int x = 1; x + 1 < v.dims.width; ++x) {
            float sum = 0, sum_sq = 0;
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i) {
                    const float u = v.row(y + j)[x + i];
                    sum += u, sum_sq += u * u;
                }
            const float mu = sum / 9;
            mean.row(y)[x] = mu;
            deviation.row(y)[x] = std::sqrt(std::max(0.0f, sum_sq / 9 - mu * mu));
            m.row(y)[x] = std::uint8_t(mu > 0.01f && mu < 0.99f);
        }
    leave_out_dim_fringes(m, mean, fringe);
    std::vector<float> typical;
    for (std::size_t k = 0; k < m.samples.size(); ++k)
        if (m.samples[k]) typical.push_back(deviation.samples[k]);
    if (!typical.empty()) {
        const auto mid = typical.begin() + std::ptrdiff_t(typical.size() / 2);
        std::nth_element(typical.begin(), mid, typical.end());
        const float flat = 0.1f * *mid;
        for (std::size_t k = 0; k < m.samples.size(); ++k)
            if (deviation.samples[k] < flat) m.samples[k] = 0;
    }
    erode(m, margin);
    return m;
}

spread spread_of(const image& values, const mask* usable)
{
    double sum = 0, sum_sq = 0;
    std::int64_t n = 0;
    for (std::size_t k = 0; k < values.samples.size(); ++k) {
        if (usable && !usable->samples[k]) continue;
        const double v = values.samples[k];
        sum += v, sum_sq += v * v, ++n;
    }
    if (n == 0) return {};
    const double mean = sum / double(n);
    return {mean, std::sqrt(std::max(0.0, sum_sq / double(n) - mean * mean)), n};
}

}  // namespace zorv::reg
