#pragma once
// Inside imageio only: the steps of writing a picture that the previews share
// with the outputs. Includes libvips; never included outside imageio/.

#include <string>
#include <vips/vips8>

#include "core/channel.h"
#include "planes/channel_planes.h"

namespace zorv::imageio {

struct metadata;

// One channel of a composition as a one-band libvips image, read in place
// (no copy): 16-bit unsigned or float samples, the output's size.
[[nodiscard]] vips::VImage channel_image(const composed_planes& picture, channel c);

// Writes `image` in `format` ("png", "tiff", ...) to `path` through a
// temporary file beside it that replaces it once complete and synced; fails
// as write_picture does. `sync_folder` false leaves syncing the folder to the
// caller (once for many files).
void save_image(const std::string& path, const std::string& format, const vips::VImage& image, const metadata* meta,
                bool sync_folder);

}  // namespace zorv::imageio
