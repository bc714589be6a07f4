#include "cli/whole_frame.h"

#include <algorithm>
#include <cmath>

namespace zorv::cli {
namespace {

per_channel<plane<float>> frames_of(const channel_planes& planes)
{
    per_channel<plane<float>> frames;
    for (const channel c : all_channels) {
        const sample_plane& from = planes.of(c);
        frames[c] = plane<float>(from.dims);
        std::copy(from.samples.begin(), from.samples.end(), frames[c].samples.begin());
    }
    return frames;
}

}  // namespace

reg::registration register_channels(const job& j, const channel_planes& planes)
{
    reg::registration_options o;
    o.reference = j.reference;
    o.model = j.model;
    o.max_shift = j.max_shift;
    o.integer = j.integer;
    return reg::register_frames(frames_of(planes), o);
}

channel_planes registered_planes(const channel_planes& planes, const reg::registration& registration)
{
    const per_channel<plane<float>> resampled = reg::resample(frames_of(planes), registration);
    channel_planes out;
    out.bits = planes.bits;
    const float top = planes.bits > 8 ? 65535.0f : 255.0f;
    for (const channel c : all_channels) {
        out.planes[c] = sample_plane(resampled[c].dims);
        std::transform(resampled[c].samples.begin(), resampled[c].samples.end(), out.planes[c].samples.begin(),
                       [top](float v) { return static_cast<std::uint16_t>(std::lround(std::clamp(v, 0.0f, top))); });
    }
    return out;
}

channel_shifts offsets_at_centre(const reg::registration& r)
{
    const reg::point_d centre{(r.output_area.width() - 1) / 2.0, (r.output_area.height() - 1) / 2.0};
    channel_shifts offsets;
    for (const channel c : all_channels) {
        const reg::point_d here = r.transform[c](centre);
        // The channel's content for this place lies at `here`, the reference's at the
        // centre's frame point: moving the channel by their difference puts it on the reference.
        const reg::point_d ref = r.transform[r.reference](centre);
        offsets[c] = {int(std::lround(ref.x - here.x)), int(std::lround(ref.y - here.y))};
    }
    return offsets;
}

}  // namespace zorv::cli
