#include "search/plane_search.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "search/score.h"
#include "core/checked.h"

namespace zorv {

namespace {

// Sums of every width x height window of a plane: result
// [y * (plane.width - width + 1) + x] is the window at (x, y). Each column's
// sum over the window's rows slides down one row at a time, and each output
// row slides along those column sums.
std::vector<std::int64_t> window_sums(const value_plane& p, int width, int height)
{
    const int out_w = p.width - width + 1, out_h = p.height - height + 1;
    std::vector<std::int64_t> sums(std::size_t(out_w) * out_h);
    std::vector<std::int64_t> column(std::size_t(p.width), 0);
    auto row = [&](int y) { return p.values.data() + std::size_t(y) * p.width; };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < p.width; ++x) column[x] += row(y)[x];
    for (int y = 0;; ++y) {
        std::int64_t across = 0;
        for (int x = 0; x < width; ++x) across += column[x];
        std::int64_t* out = sums.data() + std::size_t(y) * out_w;
        out[0] = across;
        for (int x = 1; x < out_w; ++x) out[x] = across += column[x + width - 1] - column[x - 1];
        if (y + 1 == out_h) return sums;
        const std::int16_t *leaving = row(y), *entering = row(y + height);
        for (int x = 0; x < p.width; ++x) column[x] += entering[x] - leaving[x];
    }
}

struct offset_box {
    std::int64_t min_dx = std::numeric_limits<std::int64_t>::max(), min_dy = min_dx;
    std::int64_t max_dx = std::numeric_limits<std::int64_t>::min(), max_dy = max_dx;
    [[nodiscard]] bool empty() const { return min_dx > max_dx; }
    void add(std::int64_t dx, std::int64_t dy)
    {
        min_dx = std::min(min_dx, dx), max_dx = std::max(max_dx, dx);
        min_dy = std::min(min_dy, dy), max_dy = std::max(max_dy, dy);
    }
    void add(const offset_run& run)
    {
        add(run.dx, run.dy);
        add(run.dx + run.step_x * (run.count - 1), run.dy + run.step_y * (run.count - 1));
    }
    [[nodiscard]] int width() const { return static_cast<int>(max_dx - min_dx + 1); }
    [[nodiscard]] int height() const { return static_cast<int>(max_dy - min_dy + 1); }
    [[nodiscard]] bool holds(std::int64_t dx, std::int64_t dy) const
    {
        return min_dx <= dx && dx <= max_dx && min_dy <= dy && dy <= max_dy;
    }
    [[nodiscard]] std::size_t index(std::int64_t dx, std::int64_t dy) const
    {
        return std::size_t(dy - min_dy) * width() + std::size_t(dx - min_dx);
    }
};

value_plane scored_part(const value_plane& pattern)
{
    value_plane a{pattern.width - 1, pattern.height - 1, {}, pattern.max_value};
    a.values.resize(std::size_t(a.width) * a.height);
    for (int r = 0; r < a.height; ++r)
        std::copy_n(pattern.values.begin() + std::ptrdiff_t(r) * pattern.width, a.width,
                    a.values.begin() + std::ptrdiff_t(r) * a.width);
    return a;
}

// Rounded FFT sums are trusted to within this many units. Every unrounded
// output passed the quarter check, so this holds while the FFT errs by less
// than 4.75: nineteen times the quarter its a-priori bound allows.
constexpr double rounded_sum_tolerance = 4;

// Below this, no score rounded from FFT sums can reach one at or above `t`;
// the margin also covers the rounding of the score's last subtraction.
double margin_below(double t) { return t - (2 * rounded_sum_tolerance + std::ldexp(std::fabs(t) + 1, -40)); }

}  // namespace

// Everything about a search that does not depend on the searched channel:
// the walk's extent, the pattern's values and their sums, the correlator.
struct plane_search::prepared {
    search_geometry geometry;
    offset_box box;
    value_plane a;
    std::int64_t sum_a = 0, sum_aa = 0;
    int n = 0;
    // Keeps `a` by reference: declared after it, so destroyed before it.
    std::unique_ptr<window_correlation> correlation;

    // Calls visit(dx, dy, at) for every scored offset in walk order, `at`
    // indexing the box.
    template <class Visit>
    void for_each_scored(Visit visit) const
    {
        walk_scored_runs(geometry, [&](const offset_run& run) {
            for (std::int64_t k = 0; k < run.count; ++k) {
                const std::int64_t dx = run.dx + run.step_x * k, dy = run.dy + run.step_y * k;
                visit(dx, dy, box.index(dx, dy));
            }
        });
    }
    [[nodiscard]] double score(std::int64_t sum_b, std::int64_t sum_ab) const
    {
        return score_of(double(sum_a), double(sum_b), double(sum_ab), n);
    }
    [[nodiscard]] point place(std::int64_t dx, std::int64_t dy) const
    {
        return {static_cast<int>(geometry.start.x + dx), static_cast<int>(geometry.start.y + dy)};
    }
    void offer(best_so_far& best, std::int64_t dx, std::int64_t dy, double s) const
    {
        const point at = place(dx, dy);
        if (dx == 0 && dy == 0)
            best.offer_start(s, at.x, at.y);
        else
            best.offer(s, at.x, at.y);
    }
};

// One searched channel's sums at every placement in the box.
struct plane_search::channel_sums {
    const value_plane& b;
    correlation_sums ab;
    std::vector<std::int64_t> b_sums;

    [[nodiscard]] std::int64_t exact_ab(const prepared& p, std::int64_t dx, std::int64_t dy, std::size_t at) const
    {
        if (!ab.rounded) return ab.values[at];
        return placement_sum(p.a, b, static_cast<int>(dx - p.box.min_dx), static_cast<int>(dy - p.box.min_dy));
    }
};

plane_search::plane_search(const search_geometry& g, const value_plane& pattern, const search_tuning& tuning)
    : p_(std::make_unique<prepared>())
{
    if (pattern.width != g.pattern.width || pattern.height != g.pattern.height || g.pattern.width < min_pattern_size ||
        g.pattern.height < min_pattern_size)
        throw std::invalid_argument("plane_search: the pattern's values do not match its size, or it is too small");
    prepared& p = *p_;
    p.geometry = g;
    p.n = score_divisor(g.pattern);
    walk_scored_runs(g, [&](const offset_run& run) { p.box.add(run); });
    if (p.box.empty()) return;
    p.a = scored_part(pattern);
    for (const std::int16_t v : p.a.values) p.sum_a += v, p.sum_aa += std::int64_t{v} * v;
    p.correlation = tuning.method ? std::make_unique<window_correlation>(p.a, p.box.width(), p.box.height(),
                                                                         *tuning.method, tuning.fft)
                                  : std::make_unique<window_correlation>(p.a, p.box.width(), p.box.height());
}

plane_search::~plane_search() = default;

rect plane_search::region() const
{
    const prepared& p = *p_;
    if (p.box.empty()) return {};
    const point corner = p.place(p.box.min_dx, p.box.min_dy);
    return {corner.x, corner.y, corner.x + p.box.width() + p.a.width - 1, corner.y + p.box.height() + p.a.height - 1};
}

plane_search::channel_sums plane_search::sums_of(const value_plane& values) const
{
    const prepared& p = *p_;
    const rect r = region();
    if (values.width != r.width() || values.height != r.height())
        throw std::invalid_argument("plane_search: the values do not cover the searched region");
    return {values, (*p.correlation)(values), window_sums(values, p.a.width, p.a.height)};
}

search_result plane_search::best_of(const channel_sums& s) const
{
    const prepared& p = *p_;
    best_so_far best;
    if (!s.ab.rounded) {
        p.for_each_scored([&](std::int64_t dx, std::int64_t dy, std::size_t at) {
            p.offer(best, dx, dy, p.score(s.b_sums[at], s.ab.values[at]));
        });
        return best.result;
    }
    // Sums rounded from the FFT decide nothing on their own. Each is within
    // the tolerance of its exact value, so a score is within it too (Σa and Σb
    // are exact), and no offset whose rounded score falls more than twice the
    // tolerance below the highest rounded score can score as high as the
    // winner. The rest, and the start (whose score is where every search
    // begins), are summed again exactly and judged in walk order, so ties and
    // near ties fall exactly as the rules have them. One pass keeps whatever
    // is near the highest score so far; the final highest prunes the list.
    struct candidate {
        std::int64_t dx, dy;
        std::size_t at;
        double rounded_score;
    };
    std::vector<candidate> near_top;
    double top = -std::numeric_limits<double>::infinity(), threshold = top;
    p.for_each_scored([&](std::int64_t dx, std::int64_t dy, std::size_t at) {
        const double score = p.score(s.b_sums[at], s.ab.values[at]);
        if (score > top) top = score, threshold = margin_below(score);
        if (score >= threshold || (dx == 0 && dy == 0)) near_top.push_back({dx, dy, at, score});
    });
    for (const candidate& c : near_top) {
        if (c.rounded_score < threshold && (c.dx != 0 || c.dy != 0)) continue;
        p.offer(best, c.dx, c.dy, p.score(s.b_sums[c.at], s.exact_ab(p, c.dx, c.dy, c.at)));
    }
    return best.result;
}

search_result plane_search::find(const value_plane& values) const
{
    if (p_->box.empty()) return {};  // nothing is scored
    return best_of(sums_of(values));
}

// The highest exact score of the scored offsets `keep` admits; with rounded
// sums, only those near the highest rounded score are summed again.
template <class Keep>
std::optional<double> plane_search::top_exact_score(const channel_sums& s, Keep keep) const
{
    const prepared& p = *p_;
    std::optional<double> top;
    auto raise = [&](double score) { top = top ? std::max(*top, score) : score; };
    std::optional<double> rounded_top;
    p.for_each_scored([&](std::int64_t dx, std::int64_t dy, std::size_t at) {
        if (!keep(dx, dy)) return;
        const double score = p.score(s.b_sums[at], s.ab.values[at]);
        if (!s.ab.rounded) raise(score);
        rounded_top = rounded_top ? std::max(*rounded_top, score) : score;
    });
    if (!s.ab.rounded || !rounded_top) return top;
    const double threshold = margin_below(*rounded_top);
    p.for_each_scored([&](std::int64_t dx, std::int64_t dy, std::size_t at) {
        if (keep(dx, dy) && p.score(s.b_sums[at], s.ab.values[at]) >= threshold)
            raise(p.score(s.b_sums[at], s.exact_ab(p, dx, dy, at)));
    });
    return top;
}

namespace {

// Pearson's coefficient from exact sums over `count` pixels.
std::optional<double> pearson(std::int64_t count, std::int64_t sa, std::int64_t saa, std::int64_t sb, std::int64_t sbb,
                              std::int64_t sab)
{
    __extension__ typedef __int128 wide;  // products of 64-bit sums, exactly
    const wide covariance = wide{count} * sab - wide{sa} * sb;
    const wide variance_a = wide{count} * saa - wide{sa} * sa;
    const wide variance_b = wide{count} * sbb - wide{sb} * sb;
    if (variance_a <= 0 || variance_b <= 0) return std::nullopt;
    return double(covariance) / std::sqrt(double(variance_a) * double(variance_b));
}

}  // namespace

search_confidence plane_search::confidence_of(const channel_sums& s, const search_result& best) const
{
    const prepared& p = *p_;
    search_confidence c;
    if (!best.found) {
        c.on_border = true;
        return c;
    }
    const std::int64_t bx = std::int64_t{best.x} - p.geometry.start.x, by = std::int64_t{best.y} - p.geometry.start.y;

    std::vector<bool> scored(std::size_t(p.box.width()) * p.box.height());
    p.for_each_scored([&](std::int64_t, std::int64_t, std::size_t at) { scored[at] = true; });
    for (std::int64_t ey = by - 1; ey <= by + 1; ++ey)
        for (std::int64_t ex = bx - 1; ex <= bx + 1; ++ex)
            if (!p.box.holds(ex, ey) || !scored[p.box.index(ex, ey)]) c.on_border = true;

    const std::size_t at = p.box.index(bx, by);
    const std::int64_t sab = s.exact_ab(p, bx, by, at);
    const double best_score = p.score(s.b_sums[at], sab);
    const std::optional<double> rival = top_exact_score(s, [&](std::int64_t dx, std::int64_t dy) {
        return std::max(std::abs(dx - bx), std::abs(dy - by)) >= rival_distance;
    });
    if (rival) c.margin = best_score != 0 ? (best_score - *rival) / std::fabs(best_score) : 0.0;

    c.correlation = correlation_at(s, bx, by);
    c.correlation_at_peak = c.correlation;
    const point step = correlation_peak_from(s, scored, bx, by, c.correlation_at_peak);
    c.peak_window = {best.x + step.x, best.y + step.y};
    return c;
}

std::optional<double> plane_search::correlation_at(const channel_sums& s, std::int64_t dx, std::int64_t dy) const
{
    const prepared& p = *p_;
    const std::size_t at = p.box.index(dx, dy);
    std::int64_t sbb = 0;
    const int wx = static_cast<int>(dx - p.box.min_dx), wy = static_cast<int>(dy - p.box.min_dy);
    for (int m = 0; m < p.a.height; ++m) {
        const std::int16_t* row = s.b.values.data() + std::size_t(wy + m) * s.b.width + std::size_t(wx);
        for (int i = 0; i < p.a.width; ++i) sbb += std::int32_t{row[i]} * row[i];
    }
    const std::int64_t count = std::int64_t{p.a.width} * p.a.height;
    return pearson(count, p.sum_a, p.sum_aa, s.b_sums[at], sbb, s.exact_ab(p, dx, dy, at));
}

// From the best offset, uphill in Pearson's coefficient among the scored
// offsets around, one step at a time, to where no neighbour correlates better.
point plane_search::correlation_peak_from(const channel_sums& s, const std::vector<bool>& scored, std::int64_t bx,
                                          std::int64_t by, std::optional<double>& here) const
{
    const prepared& p = *p_;
    if (!here) return {};
    std::int64_t x = bx, y = by;
    for (bool climbed = true; climbed;) {
        climbed = false;
        std::int64_t to_x = x, to_y = y;
        for (std::int64_t ey = y - 1; ey <= y + 1; ++ey)
            for (std::int64_t ex = x - 1; ex <= x + 1; ++ex) {
                if (!p.box.holds(ex, ey) || !scored[p.box.index(ex, ey)]) continue;
                const std::optional<double> r = correlation_at(s, ex, ey);
                if (r && *r > *here) here = r, to_x = ex, to_y = ey, climbed = true;
            }
        x = to_x, y = to_y;
    }
    return {static_cast<int>(x - bx), static_cast<int>(y - by)};
}

judged_result plane_search::find_judged(const value_plane& values) const
{
    if (p_->box.empty()) {
        judged_result nothing;
        nothing.confidence.on_border = true;
        return nothing;
    }
    const channel_sums s = sums_of(values);
    const search_result best = best_of(s);
    return {best, confidence_of(s, best)};
}

}  // namespace zorv
