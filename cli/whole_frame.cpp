#include "cli/whole_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace zorv::cli {

reg::registration register_channels(const job& j, const channel_planes& planes)
{
    reg::registration_options o;
    o.reference = j.reference;
    o.model = j.model;
    o.max_shift = j.max_shift;
    o.integer = j.integer;
    return planes.is_float() ? reg::register_frames(planes.float_planes, o) : reg::register_frames(planes.planes, o);
}

namespace {

// The planes' samples resampled; planes handed over (an rvalue) are released channel by channel.
template <class Planes>
channel_planes resampled(Planes&& planes, const reg::registration& registration)
{
    channel_planes out;
    out.bits = planes.bits;
    const bool floats = planes.is_float();
    const std::uint16_t top = planes.bits > 8 ? 65535 : 255;
    if (floats)
        out.float_planes = reg::resample(std::forward<Planes>(planes).float_planes, registration);
    else
        out.planes = reg::resample(std::forward<Planes>(planes).planes, registration, top);
    return out;
}

}  // namespace

channel_planes registered_planes(const channel_planes& planes, const reg::registration& registration)
{
    return resampled(planes, registration);
}

channel_planes registered_planes(channel_planes&& planes, const reg::registration& registration)
{
    return resampled(std::move(planes), registration);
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
