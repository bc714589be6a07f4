#pragma once
// The plate engine (register/) run on a picture's channels: their
// registration and the registered picture, in the channels' depth.

#include "cli/job.h"
#include "planes/channel_planes.h"
#include "register/registration.h"

namespace zorv::cli {

struct registered_picture {
    reg::registration registration;
    channel_planes picture;  // the output area, each channel resampled once
};

[[nodiscard]] reg::registration register_channels(const job& j, const channel_planes& planes);

// The registered picture; `registration` must come from these planes.
[[nodiscard]] channel_planes registered_planes(const channel_planes& planes, const reg::registration& registration);
// The same, the planes' memory released channel by channel as the picture takes its place.
[[nodiscard]] channel_planes registered_planes(channel_planes&& planes, const reg::registration& registration);

// The translation at the output's centre as the window's offsets: the whole
// pixels each channel is moved right and down to lie on the reference there.
[[nodiscard]] channel_shifts offsets_at_centre(const reg::registration& r);

}  // namespace zorv::cli
