#pragma once
// The previews of one input's result (--previews DIR), made while its pixels
// are in memory: a thumbnail of the output, crops at 1:1 of its corners and
// centre after alignment and the same places before it, and the residual left
// at each tile over a thumbnail.

#include <array>
#include <string>

#include "core/geometry.h"
#include "planes/channel_planes.h"
#include "register/registration.h"

namespace zorv::cli {

inline constexpr int thumbnail_side = 512;  // the longer side, pixels
inline constexpr int crop_side = 256;

// The crops' places on the output, in this order.
inline constexpr std::array<const char*, 5> crop_places{"top-left", "top-right", "bottom-left", "bottom-right",
                                                        "centre"};

// The files written, named as given to write_previews.
struct preview_files {
    std::string thumbnail;
    std::array<std::string, 5> after, before;  // by crop_places
    std::string residual;                      // empty: no tiles measured (the window's search, offsets given)
};

// Every file of a set: the thumbnail, the crops after, the crops before (by
// crop_places), the residual map; the order the JSON line lists them in.
[[nodiscard]] std::vector<std::string> files_of(const preview_files& files);

// Writes the previews of one input into `folder` as NAME.thumbnail.png,
// NAME.after-top-left.png, NAME.before-top-left.png ... NAME.residual.png.
// `output`: the output picture; `input`: the channels as read; `origin`: the
// reference's frame pixel that the output's pixel (0, 0) shows (the channels
// before alignment are cropped there, each at its own place in its frame);
// `registration`: the plate engine's, or null.
[[nodiscard]] preview_files write_previews(const std::string& folder, const std::string& name,
                                           const composed_planes& output, const channel_planes& input, point origin,
                                           const reg::registration* registration);

}  // namespace zorv::cli
