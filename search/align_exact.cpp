/*
 * Cuts the pattern from the reference channel, builds one search around it that both other
 * channels share, then turns each channel's result into a match corner, an offset and a
 * confidence. The channels' values are asked for only once the search has fixed its region.
 */
#include "search/align_exact.h"

#include "core/parallel.h"
#include "search/pattern_area.h"

namespace zorv {
namespace {

offset_confidence as_offsets(const search_confidence& c, point start, const search_result& best)
{
    const point offset = channel_offset_of(start, best);
    // The peak's corner is wrapped as a found result so that it goes through the same conversion
    // as the best match.
    const point peak = best.found ? channel_offset_of(start, {true, c.peak_window.x, c.peak_window.y}) : offset;
    return {c.correlation, c.margin, c.on_border, peak, c.correlation_at_peak};
}

}  // namespace

exact_alignment align_exact(size pictures, const per_channel<channel_values>& values, channel reference, int radius,
                            const rect& frame, bool to_correlation_peak)
{
    exact_alignment out;
    out.pattern = pattern_area(frame, pictures, radius);
    const point start = out.pattern.corner();
    const plane_search search({pictures, {out.pattern.width(), out.pattern.height()}, radius, start},
                              values[reference](out.pattern));

    // With nothing scored (an empty region) the values are not read.
    auto judged = [&](channel c) {
        const rect region = search.region();
        return search.find_judged(region.width() > 0 ? values[c](region) : value_plane{});
    };
    const std::array<channel, 2> searched = searched_channels(reference);
    // Both calls use `search` and `values` at once, so the two channels' value functions must bear
    // running concurrently.
    const auto [first, second] = side_by_side([&] { return judged(searched[0]); }, [&] { return judged(searched[1]); });

    out.match[reference] = start;
    for (const auto& [c, found] : {std::pair{searched[0], first}, std::pair{searched[1], second}}) {
        const offset_confidence k = as_offsets(found.confidence, start, found.best);
        out.match[c] = found.best.found ? point{found.best.x, found.best.y} : start;
        // Only the offset follows the flag; `match` stays at the score's best. With start (100,
        // 80), match (97, 82) and peak (98, 82), the offset is (2, -2), not (3, -2).
        out.offsets[c] = to_correlation_peak ? k.peak : channel_offset_of(start, found.best);
        out.confidence[c] = k;
    }
    return out;
}

}  // namespace zorv
