/*
 * Scores whole shifts up to `reach` by the normalised correlation of the two gradients where both
 * masks allow, then picks the best and lists the other peaks. The scores sit in one square table,
 * a row for each sy and a column for each sx, which the parallel loop fills and the later serial
 * steps read. Both images and masks are indexed by the reference's size, and a search with no
 * scored shift returns early with `found` false.
 */
#include "register/global_shift.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/parallel.h"

namespace zorv::reg {

coarse_shift search_coarse(const image& reference_gradient, const mask& reference_usable, const image& channel_gradient,
                           const mask& channel_usable, int reach)
{
    const int w = reference_gradient.dims.width, h = reference_gradient.dims.height;
    const int side = 2 * reach + 1;
    // A correlation lies between -1 and 1, so -2 cannot be mistaken for one.
    std::vector<double> score(std::size_t(side) * side, -2);
    coarse_shift out;
    // Each row of shifts scored on its own (by either thread); -2 where a shift is not scored.
    shared_loop(side, [&](int row) {
        const int sy = row - reach;
        for (int sx = -reach; sx <= reach; ++sx) {
            double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
            std::int64_t n = 0;
            // The bounds keep y + sy inside the frame: with h 100 and sy -3, y runs from 3 to 99.
            for (int y = std::max(0, -sy); y < std::min(h, h - sy); ++y) {
                const float* a = reference_gradient.row(y);
                const float* b = channel_gradient.row(y + sy) + sx;
                const std::uint8_t* ma = reference_usable.row(y);
                const std::uint8_t* mb = channel_usable.row(y + sy) + sx;
                for (int x = std::max(0, -sx); x < std::min(w, w - sx); ++x) {
                    if (!(ma[x] & mb[x])) continue;
                    sa += a[x], sb += b[x], saa += double(a[x]) * a[x], sbb += double(b[x]) * b[x];
                    sab += double(a[x]) * b[x];
                    ++n;
                }
            }
            // Shifts that leave less than a quarter of the frame to compare are not trusted.
            if (n < std::int64_t(w) * h / 4) continue;
            // Sums of squares about the means of this overlap alone; the division by n left out
            // here cancels in the quotient.
            const double va = saa - sa * sa / double(n), vb = sbb - sb * sb / double(n);
            if (va <= 0 || vb <= 0) continue;
            score[std::size_t(row) * side + std::size_t(sx + reach)] = (sab - sa * sb / double(n)) / std::sqrt(va * vb);
        }
    });
    // The best in reading order, the first of equals.
    int best = -1;
    for (std::size_t at = 0; at < score.size(); ++at)
        if (score[at] > -2 && (best < 0 || score[at] > score[std::size_t(best)])) best = int(at);
    if (best < 0) return out;
    out.found = true;
    // With reach 4 the side is 9, so index 48 is column 3, row 5: the shift (-1, 1).
    out.shift = {best % side - reach, best / side - reach};
    out.correlation = score[std::size_t(best)];
    // The rival is another peak: a shift scoring above its eight neighbours.
    auto at = [&](int sx, int sy) {
        // A place beyond the table counts as unscored, so a shift on the rim can be a peak.
        if (std::abs(sx) > reach || std::abs(sy) > reach) return -2.0;
        return score[std::size_t(sy + reach) * side + std::size_t(sx + reach)];
    };
    std::vector<coarse_shift::peak> peaks;
    for (int sy = -reach; sy <= reach; ++sy)
        for (int sx = -reach; sx <= reach; ++sx) {
            const double v = at(sx, sy);
            bool peak = v > -2;
            for (int ey = -1; ey <= 1 && peak; ++ey)
                for (int ex = -1; ex <= 1 && peak; ++ex)
                    if ((ex || ey) && at(sx + ex, sy + ey) > v) peak = false;
            if (peak) peaks.push_back({{sx, sy}, v});
        }
    std::stable_sort(peaks.begin(), peaks.end(),
                     [](const auto& a, const auto& b) { return a.correlation > b.correlation; });
    // The list starts with the best shift, so that shift's own peak lies at distance 0 and is
    // dropped below; the first to pass is the rival.
    out.peaks.push_back({out.shift, out.correlation});
    for (const coarse_shift::peak& p : peaks) {
        const bool apart = std::all_of(out.peaks.begin(), out.peaks.end(), [&](const coarse_shift::peak& q) {
            return std::max(std::abs(p.shift.x - q.shift.x), std::abs(p.shift.y - q.shift.y)) >= 3;
        });
        if (!apart) continue;
        if (out.peaks.size() == 1) out.rival = p.correlation;
        if (out.peaks.size() < 6) out.peaks.push_back(p);
    }
    return out;
}

}  // namespace zorv::reg
