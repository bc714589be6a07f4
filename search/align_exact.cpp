#include "search/align_exact.h"

#include "align/picture_search.h"
#include "core/parallel.h"

namespace zorv {

plane_alignment align_planes(size dims, const std::array<channel_values, 3>& values, channel reference, int radius,
                             const rect& frame, bool to_correlation_peak)
{
    const rect cut = pattern_area(frame, dims, radius);
    const point start = cut.corner();
    const plane_search search({dims, {cut.width(), cut.height()}, radius, start}, values[index_of(reference)](cut));

    // With nothing scored (an empty region) the values are not read.
    auto judged = [&](channel c) {
        const rect region = search.region();
        return search.find_judged(region.width() > 0 ? values[index_of(c)](region) : value_plane{});
    };
    const std::array<channel, 2> searched = searched_channels(reference);
    const auto [first, second] = side_by_side([&] { return judged(searched[0]); }, [&] { return judged(searched[1]); });

    plane_alignment out;
    for (const auto& [c, found] : {std::pair{searched[0], first}, std::pair{searched[1], second}}) {
        const point offset = channel_offset_of(start, found.best), drift = found.confidence.correlation_peak;
        set_offset(out.offsets, c, to_correlation_peak ? point{offset.x - drift.x, offset.y - drift.y} : offset);
        out.confidence[index_of(c)] = found.confidence;
    }
    return out;
}

plane_alignment align_planes(const std::array<byte_plane, 3>& planes, channel reference, int radius, const rect& frame,
                             bool to_correlation_peak)
{
    std::array<channel_values, 3> values;
    for (const channel c : all_channels)
        values[index_of(c)] = [&plane = planes[index_of(c)]](const rect& area) { return values_in(plane, area); };
    return align_planes(planes[index_of(reference)].dims, values, reference, radius, frame, to_correlation_peak);
}

}  // namespace zorv
