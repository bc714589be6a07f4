#include "align/search.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "align/correlate.h"
#include "platform/checked.h"
#include "platform/errors.h"

namespace zorv {
namespace {

// n = (ph - 2)(pw - 2): the divisor of every score.
int score_divisor(const picture& pattern) { return checked_mul(pattern.height() - 2, pattern.width() - 2); }

// Σab - Σa·Σb / n, failing as the floating-point unit does when n is 0.
double score_of(double sum_a, double sum_b, double sum_ab, int n)
{
    if (n == 0) fail(sum_a * sum_b == 0 ? invalid_floating_operation : division_by_zero);
    return sum_ab - (sum_a * sum_b) / n;
}

// Keeps the best score; of equal scores, the first offered.
struct best_so_far {
    search_result result;
    double score = 0;
    void offer_start(double s, int x, int y)
    {
        score = s;
        result = {true, x, y};
    }
    void offer(double s, int x, int y)
    {
        if (s > score) offer_start(s, x, y);
    }
};

}  // namespace

picture cut_pattern(const picture& source, const rect& area, const channel_mask& mask)
{
    const int width = checked_sub(area.right, area.left), height = checked_sub(area.bottom, area.top);
    picture pattern(std::max(width, 0), std::max(height, 0));
    if (pattern.empty()) return pattern;
    check_pixel_range(area.left, area.right - 1LL);
    // Within the row limit a row may still be narrower: never read past it.
    if (area.left < 0 || area.right > source.width()) fail(range_check_error);
    for (int r = 0; r < height; ++r) {
        const std::uint8_t* from = source.row(area.top + r) + std::size_t(area.left) * bytes_per_pixel;
        std::uint8_t* to = pattern.row(r);
        for (std::size_t k = 0; k < pattern.row_bytes(); ++k) to[k] = from[k] & mask[k % 3];
    }
    return pattern;
}

rect searchable_part(const rect& area, size picture, int radius)
{
    const std::int64_t r = std::max(radius, 0);
    const auto left = std::max<std::int64_t>(area.left, r), top = std::max<std::int64_t>(area.top, r);
    const auto right = std::min<std::int64_t>(area.right, picture.width - r - 1);
    const auto bottom = std::min<std::int64_t>(area.bottom, picture.height - r - 1);
    if (right <= left || bottom <= top) return {};
    return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right), static_cast<int>(bottom)};
}

rect pattern_area(const rect& mapped_frame, size picture, int radius)
{
    const int left = std::clamp(mapped_frame.left, 0, picture.width);
    const int top = std::clamp(mapped_frame.top, 0, picture.height);
    const rect on_picture{left, top, std::clamp(mapped_frame.right, left, picture.width),
                          std::clamp(mapped_frame.bottom, top, picture.height)};
    const rect part = searchable_part(on_picture, picture, radius);
    if (part.width() < min_pattern_size || part.height() < min_pattern_size) fail(frame_too_close_text(radius));
    return part;
}

point channel_offset_of(point start, const search_result& found)
{
    if (!found.found) return {};
    return {checked_sub(start.x, found.x), checked_sub(start.y, found.y)};
}

search_geometry geometry_of(const search_request& q)
{
    return {q.source->dimensions(), q.pattern->dimensions(), q.radius, q.start};
}

search_result search_reference(const search_request& q)
{
    const picture& source = *q.source;
    const picture& pattern = *q.pattern;
    const int pw = pattern.width(), ph = pattern.height();
    const int n = score_divisor(pattern);

    auto score_at = [&](int left, int top) {
        check_pixel_range(left, left + pw - 2LL);
        double sum_a = 0, sum_b = 0, sum_ab = 0;
        for (int m = 0; m <= ph - 2; ++m) {
            const std::uint8_t* p = pattern.row(m);
            const std::uint8_t* s = source.row(top + m);
            for (int i = 0; i <= pw - 2; ++i) {
                const double a = channel_value(p + 3 * i, q.pattern_mask);
                const double b = channel_value(s + 3 * (left + i), q.channel);
                sum_a += a;
                sum_b += b;
                sum_ab += a * b;
            }
        }
        return score_of(sum_a, sum_b, sum_ab, n);
    };

    best_so_far best;
    bool at_start = true;
    walk_every_offset(geometry_of(q), [&](std::int64_t dx, std::int64_t dy, judgement j) {
        const bool start = std::exchange(at_start, false);
        if (j != judgement::scored) return;
        const int x = static_cast<int>(q.start.x + dx), y = static_cast<int>(q.start.y + dy);
        if (start)
            best.offer_start(score_at(x, y), x, y);
        else
            best.offer(score_at(x, y), x, y);
    });
    return best.result;
}

namespace {

value_plane plane_of(const picture& p, int left, int top, int width, int height, const channel_mask& mask)
{
    value_plane plane{width, height, std::vector<std::int16_t>(std::size_t(width) * height),
                      (255 & mask[0]) + (255 & mask[1]) + (255 & mask[2])};
    for (int r = 0; r < height; ++r) {
        const std::uint8_t* s = p.row(top + r) + std::size_t(left) * bytes_per_pixel;
        std::int16_t* out = plane.values.data() + std::size_t(r) * width;
        for (int c = 0; c < width; ++c) out[c] = static_cast<std::int16_t>(channel_value(s + 3 * c, mask));
    }
    return plane;
}

// Sums of every width x height window of a plane, from a summed-area table:
// result [y * (plane.width - width + 1) + x] is the window at (x, y).
std::vector<std::int64_t> window_sums(const value_plane& p, int width, int height)
{
    const int cols = p.width + 1;
    std::vector<std::int64_t> table(std::size_t(cols) * (p.height + 1), 0);
    for (int y = 0; y < p.height; ++y) {
        std::int64_t row = 0;
        for (int x = 0; x < p.width; ++x) {
            row += p.values[std::size_t(y) * p.width + x];
            table[std::size_t(y + 1) * cols + x + 1] = table[std::size_t(y) * cols + x + 1] + row;
        }
    }
    const int out_w = p.width - width + 1, out_h = p.height - height + 1;
    std::vector<std::int64_t> sums(std::size_t(out_w) * out_h);
    auto at = [&](int x, int y) { return table[std::size_t(y) * cols + x]; };
    for (int y = 0; y < out_h; ++y)
        for (int x = 0; x < out_w; ++x)
            sums[std::size_t(y) * out_w + x] =
                at(x + width, y + height) - at(x, y + height) - at(x + width, y) + at(x, y);
    return sums;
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
};

}  // namespace

// Everything about a search that does not depend on the searched channel:
// the walk's extent, the pattern's values and their sum, the correlator.
struct pattern_search::prepared {
    search_geometry geometry;
    bool degenerate = false;
    offset_box box;
    value_plane a;
    std::int64_t sum_a = 0;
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
                visit(dx, dy, std::size_t(dy - box.min_dy) * box.width() + std::size_t(dx - box.min_dx));
            }
        });
    }
    [[nodiscard]] double score(std::int64_t sum_b, std::int64_t sum_ab) const
    {
        return score_of(double(sum_a), double(sum_b), double(sum_ab), n);
    }
    void offer(best_so_far& best, std::int64_t dx, std::int64_t dy, double s) const
    {
        const int x = static_cast<int>(geometry.start.x + dx), y = static_cast<int>(geometry.start.y + dy);
        if (dx == 0 && dy == 0)
            best.offer_start(s, x, y);
        else
            best.offer(s, x, y);
    }
};

pattern_search::pattern_search(const search_request& q) : pattern_search(q, {}) {}

pattern_search::pattern_search(const search_request& q, const search_tuning& tuning)
    : q_(q), p_(std::make_unique<prepared>())
{
    prepared& p = *p_;
    p.geometry = geometry_of(q);
    const int pw = q.pattern->width(), ph = q.pattern->height();
    // Patterns two pixels or less across are summed over at most one row or
    // column, or divide by zero: the reference rules them, as cheaply.
    p.degenerate = pw <= 2 || ph <= 2;
    if (p.degenerate) return;
    p.n = score_divisor(*q.pattern);
    walk_scored_runs(p.geometry, [&](const offset_run& run) { p.box.add(run); });
    if (p.box.empty()) return;
    // Every scored window reads its pw - 1 columns; the rightmost decides.
    check_pixel_range(q.start.x + p.box.min_dx, q.start.x + p.box.max_dx + pw - 2);
    p.a = plane_of(*q.pattern, 0, 0, pw - 1, ph - 1, q.pattern_mask);
    for (const std::int16_t v : p.a.values) p.sum_a += v;
    p.correlation = tuning.method ? std::make_unique<window_correlation>(p.a, p.box.width(), p.box.height(),
                                                                         *tuning.method, tuning.fft)
                                  : std::make_unique<window_correlation>(p.a, p.box.width(), p.box.height());
}

pattern_search::~pattern_search() = default;

namespace {

// Rounded FFT sums are trusted to within this many units. Every unrounded
// output passed the quarter check, so this holds while the FFT errs by less
// than 4.75: nineteen times the quarter its a-priori bound allows.
constexpr double rounded_sum_tolerance = 4;

}  // namespace

search_result pattern_search::find(const channel_mask& channel) const
{
    const prepared& p = *p_;
    if (p.degenerate) {
        search_request r = q_;
        r.channel = channel;
        return search_reference(r);
    }
    if (p.box.empty()) return {};  // nothing is scored
    const value_plane b =
        plane_of(*q_.source, static_cast<int>(q_.start.x + p.box.min_dx), static_cast<int>(q_.start.y + p.box.min_dy),
                 p.box.width() + p.a.width - 1, p.box.height() + p.a.height - 1, channel);
    const correlation_sums sum_ab = (*p.correlation)(b);
    const std::vector<std::int64_t> sum_b = window_sums(b, p.a.width, p.a.height);

    best_so_far best;
    if (!sum_ab.rounded) {
        p.for_each_scored([&](std::int64_t dx, std::int64_t dy, std::size_t at) {
            p.offer(best, dx, dy, p.score(sum_b[at], sum_ab.values[at]));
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
    // The margin also covers the rounding of the score's last subtraction.
    auto margin_below = [](double t) { return t - (2 * rounded_sum_tolerance + std::ldexp(std::fabs(t) + 1, -40)); };
    double top = -std::numeric_limits<double>::infinity(), threshold = top;
    p.for_each_scored([&](std::int64_t dx, std::int64_t dy, std::size_t at) {
        const double s = p.score(sum_b[at], sum_ab.values[at]);
        if (s > top) top = s, threshold = margin_below(s);
        if (s >= threshold || (dx == 0 && dy == 0)) near_top.push_back({dx, dy, at, s});
    });
    for (const candidate& c : near_top) {
        if (c.rounded_score < threshold && (c.dx != 0 || c.dy != 0)) continue;
        const std::int64_t exact =
            placement_sum(p.a, b, static_cast<int>(c.dx - p.box.min_dx), static_cast<int>(c.dy - p.box.min_dy));
        p.offer(best, c.dx, c.dy, p.score(sum_b[c.at], exact));
    }
    return best.result;
}

search_result search_fast(const search_request& q) { return pattern_search(q).find(q.channel); }

}  // namespace zorv
