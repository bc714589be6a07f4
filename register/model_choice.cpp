#include "register/model_choice.h"

#include <algorithm>
#include <cmath>

#include "register/suspect_limits.h"

namespace zorv::reg {

model_choice choose_model(const std::vector<point_pair>& pairs, size frame)
{
    const model_kind order[] = {model_kind::translation, model_kind::similarity, model_kind::affine, model_kind::local};
    const int parameters[] = {unknowns_of(order[0]), unknowns_of(order[1]), unknowns_of(order[2]),
                              unknowns_of(order[3])};
    std::vector<std::optional<fit_result>> fits;
    for (const model_kind m : order) fits.push_back(fit_model(m, pairs, frame));
    const std::optional<fit_result>& widest = fits.back() ? fits.back() : fits[2] ? fits[2] : fits[0];
    if (!widest) return model_choice(model_kind::translation);
    std::vector<double> deviation(fits.size(), 1e300), squares(fits.size(), 0);
    double best = 1e300;
    const int n = int(std::count(widest->inlier.begin(), widest->inlier.end(), true));
    for (std::size_t k = 0; k < fits.size(); ++k) {
        if (!fits[k]) continue;
        const std::vector<double> r = residuals(fits[k]->map, pairs);
        for (std::size_t i = 0; i < r.size(); ++i)
            if (widest->inlier[i]) squares[k] += r[i] * r[i];
        if (2 * n <= parameters[k]) continue;
        deviation[k] = std::sqrt(squares[k] / (2 * n - parameters[k]));
        // The margin is measured from the models trusted on their tiles: a best
        // from an untrusted one could set every trusted model aside and leave a
        // translation that misses a rotation by many pixels.
        if (fits[k]->inliers >= least_inliers(order[k])) best = std::min(best, deviation[k]);
    }
    // A model is trusted on its tiles where it was fitted with as many as it needs.
    auto trusted = [&](std::size_t k) {
        return fits[k] && deviation[k] < 1e300 && fits[k]->inliers >= least_inliers(order[k]);
    };
    auto significance = [&](std::size_t simple, std::size_t wide) {
        return extra_fit_significance(squares[simple], parameters[simple], squares[wide], parameters[wide], n);
    };
    std::vector<point_d> tiles;  // those every model's residual is taken over
    for (std::size_t i = 0; i < pairs.size(); ++i)
        if (widest->inlier[i]) tiles.push_back(pairs[i].from);
    auto apart_at_tiles = [&](std::size_t a, std::size_t b) {
        return largest_departure(fits[a]->map, fits[b]->map, tiles).distance;
    };
    // Where tiles are few or imprecise (a soft scene at a coarse level) the
    // deviations lie close whatever the model, and the margin above would
    // keep a translation that misses a rotation by pixels. A simpler model
    // is also set aside where a wider one both fits significantly better
    // (F statistic of the extra parameters above 16: far beyond what the
    // tiles' noise gives at the numbers of tiles used) and moves some tile
    // more than half a pixel from it.
    auto outdone = [&](std::size_t simple) {
        for (std::size_t wide = simple + 1; wide < fits.size(); ++wide)
            if (trusted(wide) && significance(simple, wide) > 16 && apart_at_tiles(simple, wide) > 0.5) return true;
        return false;
    };
    // A model fitted on fewer tiles than it is trusted on is never chosen.
    std::size_t chosen = 0;
    while (chosen < fits.size() && !(trusted(chosen) && deviation[chosen] <= best * 1.5 + 0.02 && !outdone(chosen)))
        ++chosen;
    if (chosen == fits.size()) return model_choice(model_kind::translation);
    model_choice choice(order[chosen]);
    if (order[chosen] != model_kind::translation && order[chosen] != model_kind::local) {
        choice.chosen_map = fits[chosen]->map;
        for (std::size_t simple = 0; simple < chosen; ++simple)
            if (fits[simple]) choice.chosen_over[simple] = significance(simple, chosen);
    }
    double departs = 0;
    const std::vector<point_d> frame_corners = corners_of({0, 0, frame.width, frame.height});
    for (std::size_t wide = chosen + 1; wide < fits.size() && order[wide] != model_kind::local; ++wide) {
        if (!trusted(wide)) continue;
        const double f = significance(chosen, wide);
        const double d = largest_departure(fits[chosen]->map, fits[wide]->map, frame_corners).distance;
        if (f > rival_significance && d > departs) departs = d, choice.rival = rival_model{fits[wide]->map, f};
    }
    const std::size_t local = fits.size() - 1;
    if (order[chosen] != model_kind::local && trusted(local) && significance(chosen, local) > field_significance)
        choice.local_departure = apart_at_tiles(chosen, local);
    return choice;
}

}  // namespace zorv::reg
