#include "register/models.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zorv::reg {
namespace {

// Solves the normal equations N x = b of at most a few hundred unknowns (Gaussian
// elimination with partial pivoting); none when they are singular.
std::optional<std::vector<double>> solve(std::vector<double> n, std::vector<double> b)
{
    const std::size_t k = b.size();
    for (std::size_t c = 0; c < k; ++c) {
        std::size_t pivot = c;
        for (std::size_t r = c + 1; r < k; ++r)
            if (std::fabs(n[r * k + c]) > std::fabs(n[pivot * k + c])) pivot = r;
        if (std::fabs(n[pivot * k + c]) < 1e-12) return std::nullopt;
        for (std::size_t j = 0; j < k; ++j) std::swap(n[c * k + j], n[pivot * k + j]);
        std::swap(b[c], b[pivot]);
        for (std::size_t r = c + 1; r < k; ++r) {
            const double f = n[r * k + c] / n[c * k + c];
            for (std::size_t j = c; j < k; ++j) n[r * k + j] -= f * n[c * k + j];
            b[r] -= f * b[c];
        }
    }
    std::vector<double> x(k);
    for (std::size_t c = k; c-- > 0;) {
        double s = b[c];
        for (std::size_t j = c + 1; j < k; ++j) s -= n[c * k + j] * x[j];
        x[c] = s / n[c * k + c];
    }
    return x;
}

// Weighted least squares: rows of the design matrix with their targets.
struct normal_equations {
    std::size_t k;
    std::vector<double> n, b;
    explicit normal_equations(std::size_t unknowns) : k(unknowns), n(unknowns * unknowns), b(unknowns) {}
    void add(const double* row, double target, double w)
    {
        for (std::size_t i = 0; i < k; ++i) {
            b[i] += w * row[i] * target;
            for (std::size_t j = 0; j < k; ++j) n[i * k + j] += w * row[i] * row[j];
        }
    }
};

// The affine terms at p: 1, u, v (centred and scaled).
std::array<double, 3> affine_terms(const fitted_map& m, point_d p)
{
    return {1, (p.x - m.centre.x) / m.scale, (p.y - m.centre.y) / m.scale};
}

// The field's nodes fitted to what the affine part leaves at each pair, its
// bending held down (weight `stiffness`) and its slope a tenth as much,
// and every node held lightly to 0 so that the system is never singular.
std::optional<std::vector<point_d>> fit_field(const fitted_map& m, const std::vector<point_pair>& pairs,
                                              const std::vector<double>& w)
{
    constexpr int n = field_nodes * field_nodes;
    const double stiffness = 0.1, anchor = 1e-4;
    const double slope = 0.01;
    std::array<std::vector<double>, 2> b{std::vector<double>(n), std::vector<double>(n)};
    std::vector<double> a(std::size_t(n) * n, 0);
    auto add = [&](const std::vector<std::pair<int, double>>& row, double target_x, double target_y, double weight) {
        for (const auto& [i, ci] : row) {
            b[0][std::size_t(i)] += weight * ci * target_x;
            b[1][std::size_t(i)] += weight * ci * target_y;
            for (const auto& [j, cj] : row) a[std::size_t(i) * n + std::size_t(j)] += weight * ci * cj;
        }
    };
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        if (w[k] <= 0) continue;
        const point_d g = m.global(pairs[k].from);
        const displacement_grid::node_weights nw = m.field.weights_at(pairs[k].from);
        std::vector<std::pair<int, double>> row;
        for (int q = 0; q < 4; ++q) row.emplace_back(nw.node[std::size_t(q)], nw.weight[std::size_t(q)]);
        add(row, pairs[k].to.x - g.x, pairs[k].to.y - g.y, w[k]);
    }
    // Bending held down (second differences along rows and columns) and,
    // far less, slope (first differences): where no tile speaks (a corner of
    // clear sky) the field runs on from its neighbours and levels off far
    // from them, rather than running on along a wave's slope.
    for (int j = 0; j < field_nodes; ++j)
        for (int i = 0; i < field_nodes; ++i) {
            const int at = j * field_nodes + i;
            if (i > 0 && i + 1 < field_nodes) add({{at - 1, 1.0}, {at, -2.0}, {at + 1, 1.0}}, 0, 0, stiffness);
            if (j > 0 && j + 1 < field_nodes)
                add({{at - field_nodes, 1.0}, {at, -2.0}, {at + field_nodes, 1.0}}, 0, 0, stiffness);
            if (i > 0) add({{at - 1, 1.0}, {at, -1.0}}, 0, 0, slope);
            if (j > 0) add({{at - field_nodes, 1.0}, {at, -1.0}}, 0, 0, slope);
            add({{at, 1.0}}, 0, 0, anchor);
        }
    const auto x = solve(a, b[0]);
    const auto y = solve(a, b[1]);
    if (!x || !y) return std::nullopt;
    std::vector<point_d> field(static_cast<std::size_t>(n));
    for (std::size_t k = 0; k < field.size(); ++k) field[k] = {(*x)[k], (*y)[k]};
    return field;
}

// One weighted fit of `model`.
std::optional<fitted_map> weighted_fit(model_kind model, const std::vector<point_pair>& pairs,
                                       const std::vector<double>& w, fitted_map shape)
{
    shape.model = model;
    if (model == model_kind::translation) {
        double sx = 0, sy = 0, sw = 0;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            sx += w[i] * (pairs[i].to.x - pairs[i].from.x);
            sy += w[i] * (pairs[i].to.y - pairs[i].from.y);
            sw += w[i];
        }
        if (sw <= 0) return std::nullopt;
        shape.global.m = {1, 0, sx / sw, 0, 1, sy / sw};
        return shape;
    }
    // Coordinates centred and scaled for a well-conditioned system.
    const point_d c = shape.centre;
    const double s = shape.scale;
    if (model == model_kind::similarity) {
        // x' - x = a u - b v + tx, y' - y = b u + a v + ty (u, v centred and scaled).
        normal_equations eq(4);
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            const double u = (pairs[i].from.x - c.x) / s, v = (pairs[i].from.y - c.y) / s;
            const double rx[4] = {u, -v, 1, 0}, ry[4] = {v, u, 0, 1};
            eq.add(rx, pairs[i].to.x - pairs[i].from.x, w[i]);
            eq.add(ry, pairs[i].to.y - pairs[i].from.y, w[i]);
        }
        const auto x = solve(eq.n, eq.b);
        if (!x) return std::nullopt;
        const double a = (*x)[0] / s, b = (*x)[1] / s;
        // x' = (1 + a) x - b y + (tx - a cx + b cy), y' = b x + (1 + a) y + (ty - b cx - a cy).
        shape.global.m = {1 + a, -b, (*x)[2] - a * c.x + b * c.y, b, 1 + a, (*x)[3] - b * c.x - a * c.y};
        return shape;
    }
    std::array<std::vector<double>, 2> solution;
    for (int axis = 0; axis < 2; ++axis) {
        normal_equations eq(3);
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            const std::array<double, 3> t = affine_terms(shape, pairs[i].from);
            const double d = axis == 0 ? pairs[i].to.x - pairs[i].from.x : pairs[i].to.y - pairs[i].from.y;
            eq.add(t.data(), d, w[i]);
        }
        const auto x = solve(eq.n, eq.b);
        if (!x) return std::nullopt;
        solution[std::size_t(axis)] = *x;
    }
    // The affine part; for the local model the membrane fitted to what it leaves.
    const auto& sx = solution[0];
    const auto& sy = solution[1];
    shape.global.m = {1 + sx[1] / s, sx[2] / s,     sx[0] - sx[1] * c.x / s - sx[2] * c.y / s,
                      sy[1] / s,     1 + sy[2] / s, sy[0] - sy[1] * c.x / s - sy[2] * c.y / s};
    shape.field.d.clear();
    if (model == model_kind::local) {
        auto field = fit_field(shape, pairs, w);
        if (!field) return std::nullopt;
        shape.field.d = std::move(*field);
    }
    return shape;
}

double median_of(std::vector<double> v)
{
    if (v.empty()) return 0;
    const auto mid = v.begin() + std::ptrdiff_t(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

}  // namespace

int unknowns_of(model_kind m)
{
    switch (m) {
    case model_kind::translation: return 2;
    case model_kind::similarity: return 4;
    case model_kind::affine: return 6;
    case model_kind::local: return 20;
    }
    return 2;
}

int least_inliers(model_kind m)
{
    switch (m) {
    case model_kind::translation: return 3;
    case model_kind::similarity: return 6;
    case model_kind::affine: return 12;
    case model_kind::local: return 40;
    }
    return 3;
}

point_d fitted_map::field_at(point_d p) const { return field.d.empty() ? point_d{} : field.at(p); }

point_d fitted_map::operator()(point_d p) const
{
    const point_d g = global(p), f = field_at(p);
    return {g.x + f.x, g.y + f.y};
}

std::vector<double> residuals(const fitted_map& map, const std::vector<point_pair>& pairs)
{
    std::vector<double> r;
    r.reserve(pairs.size());
    for (const point_pair& p : pairs) {
        const point_d q = map(p.from);
        r.push_back(std::hypot(q.x - p.to.x, q.y - p.to.y));
    }
    return r;
}

double prediction_spread(model_kind model, const std::vector<point_d>& centres, point_d at, size frame)
{
    if (centres.empty()) return 1e300;
    if (model == model_kind::translation) return std::sqrt(2.0 / double(centres.size()));
    // The rows that predict x' - x and y' - y from the unknowns, in the fits' centred and scaled coordinates.
    const point_d c{frame.width / 2.0, frame.height / 2.0};
    const double s = std::max(frame.width, frame.height) / 2.0;
    const bool similarity = model == model_kind::similarity;
    const std::size_t k = similarity ? 4 : 3;
    auto rows = [&](point_d p) {
        const double u = (p.x - c.x) / s, v = (p.y - c.y) / s;
        return similarity ? std::array<std::array<double, 4>, 2>{{{u, -v, 1, 0}, {v, u, 0, 1}}}
                          : std::array<std::array<double, 4>, 2>{{{1, u, v, 0}, {1, u, v, 0}}};
    };
    // An affine map fits each coordinate on its own with the same rows; a similarity both at once.
    normal_equations eq(k);
    for (const point_d& p : centres) {
        const auto r = rows(p);
        eq.add(r[0].data(), 0, 1);
        if (similarity) eq.add(r[1].data(), 0, 1);
    }
    double variance = 0;
    for (const auto& row : rows(at)) {
        const auto z = solve(eq.n, std::vector<double>(row.begin(), row.begin() + std::ptrdiff_t(k)));
        if (!z) return 1e300;
        for (std::size_t i = 0; i < k; ++i) variance += row[i] * (*z)[i];
    }
    return std::sqrt(variance);
}

double deviation_of(const fitted_map& map, const std::vector<point_pair>& pairs, const std::vector<bool>& inlier)
{
    const std::vector<double> r = residuals(map, pairs);
    double squares = 0;
    int n = 0;
    for (std::size_t i = 0; i < r.size(); ++i)
        if (inlier[i]) squares += r[i] * r[i], n += 1;
    const int p = unknowns_of(map.model);
    return 2 * n > p ? std::sqrt(squares / (2 * n - p)) : 0;
}

// Iteratively reweighted: Tukey's biweight on the residual lengths, its
// cut at 4.685 robust deviations (the median absolute residual / 0.6745,
// never below 0.05 px; lowered to the sharp pairs' own, though not under a
// pixel, where eight or more of them count), from a start where every pair
// weighs alike but for those far from the median translation.
std::optional<fit_result> fit_model(model_kind model, const std::vector<point_pair>& pairs, size frame)
{
    const std::size_t needed = std::size_t(unknowns_of(model) / 2 + 1);
    if (pairs.size() < needed) return std::nullopt;
    fitted_map shape;
    shape.field.nodes = {field_nodes, field_nodes};
    shape.field.step = {(frame.width - 1) / double(field_nodes - 1), (frame.height - 1) / double(field_nodes - 1)};
    shape.centre = {frame.width / 2.0, frame.height / 2.0};
    shape.scale = std::max(frame.width, frame.height) / 2.0;

    // Start: the median translation, pairs within a few pixels of it.
    std::vector<double> dx, dy;
    for (const point_pair& p : pairs) dx.push_back(p.to.x - p.from.x), dy.push_back(p.to.y - p.from.y);
    const double mx = median_of(dx), my = median_of(dy);
    std::vector<double> w(pairs.size());
    std::vector<double> start;
    for (std::size_t i = 0; i < pairs.size(); ++i) start.push_back(std::hypot(dx[i] - mx, dy[i] - my));
    const double spread = std::max(2.0, 3 * median_of(start) / 0.6745);
    for (std::size_t i = 0; i < pairs.size(); ++i) w[i] = start[i] <= spread ? 1 : 0;

    std::optional<fitted_map> map;
    for (int round = 0; round < 12; ++round) {
        map = weighted_fit(model, pairs, w, shape);
        if (!map) return std::nullopt;
        const std::vector<double> r = residuals(*map, pairs);
        std::vector<double> kept, kept_sharp;
        for (std::size_t i = 0; i < r.size(); ++i)
            if (w[i] > 0) (pairs[i].sharp ? kept_sharp : kept).push_back(r[i]);
        kept.insert(kept.end(), kept_sharp.begin(), kept_sharp.end());
        auto cut_of = [](const std::vector<double>& v) { return 4.685 * std::max(0.05, median_of(v) / 0.6745); };
        double cut = cut_of(kept);
        // On a smooth scene the weak matches (a ramp, grain) scatter by pixels and
        // a cut they set keeps every one of them: where eight or more sharp pairs
        // count, the cut is theirs, but never under a pixel, so that weak matches
        // of records that differ a little in content (a tenth of a pixel or two
        // off) still count.
        if (kept_sharp.size() >= 8) cut = std::min(cut, std::max(cut_of(kept_sharp), 1.0));
        for (std::size_t i = 0; i < r.size(); ++i) {
            const double t = r[i] / cut;
            w[i] = t < 1 ? (1 - t * t) * (1 - t * t) : 0;
        }
    }
    fit_result out;
    out.map = *map;
    const std::vector<double> r = residuals(*map, pairs);
    double sum = 0;
    for (std::size_t i = 0; i < r.size(); ++i) {
        out.inlier.push_back(w[i] > 0);
        if (w[i] > 0) sum += r[i] * r[i], ++out.inliers;
    }
    if (out.inliers < int(needed)) return std::nullopt;
    out.rms = std::sqrt(sum / out.inliers);
    return out;
}

double extra_fit_significance(double simple_squares, int simple_unknowns, double wide_squares, int wide_unknowns, int n)
{
    return ((simple_squares - wide_squares) / (wide_unknowns - simple_unknowns)) /
           (wide_squares / (2 * n - wide_unknowns));
}

departure largest_departure(const fitted_map& a, const fitted_map& b, const std::vector<point_d>& points)
{
    departure most;
    for (const point_d& p : points) {
        const point_d u = a(p), v = b(p);
        if (const double d = std::hypot(u.x - v.x, u.y - v.y); d > most.distance) most = {d, p};
    }
    return most;
}

std::vector<point_d> corners_of(const rect& area)
{
    const double right = area.right - 1, bottom = area.bottom - 1;
    return {
        {double(area.left), double(area.top)}, {right, double(area.top)}, {double(area.left), bottom}, {right, bottom}};
}

}  // namespace zorv::reg
