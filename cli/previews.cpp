/*
 * Writes the pictures by which an eye can judge one alignment. write_previews names the files from
 * one stem and writes the thumbnail, handing the residual map to the same call when there is a
 * registration. Then, for each crop place, it writes a crop of the output and one of the channels
 * before alignment, the second moved by `origin` from output to frame pixels. Without a
 * registration the residual's name stays empty, and files_of leaves it out.
 */
#include "cli/previews.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/posix_file.h"
#include "imageio/previews.h"
#include "search/align_exact.h"

namespace zorv::cli {
namespace {

// The crop at a place, in output pixels.
rect crop_at(const char* place, size output)
{
    // An output shorter than crop_side gives a crop as long as that side, so the area stays on the
    // output. For 1000x800, "bottom-right" starts at 744,544 and "centre" at 372,272.
    const int w = std::min(crop_side, output.width), h = std::min(crop_side, output.height);
    const std::string p = place;
    const int left = p == "centre" ? (output.width - w) / 2 : p.ends_with("right") ? output.width - w : 0;
    const int top = p == "centre" ? (output.height - h) / 2 : p.starts_with("bottom") ? output.height - h : 0;
    return {left, top, left + w, top + h};
}

imageio::rgb8 colour_of(channel c)
{
    switch (c) {
    case channel::red: return {255, 70, 70};
    case channel::green: return {60, 220, 60};
    case channel::blue: break;
    }
    return {80, 150, 255};
}

// A tile's dot: white within a quarter pixel, yellow within half, orange beyond.
imageio::rgb8 class_of(double length)
{
    if (length <= 0.25) return {255, 255, 255};
    if (length <= 0.5) return {255, 230, 0};
    return {255, 110, 0};
}

imageio::residual_drawing residual_drawing_of(const reg::registration& r, point origin, size output)
{
    imageio::residual_drawing d;
    // One magnification for every plate of a size, so that maps compare:
    // a pixel of shift drawn as long as the tiles lie apart.
    d.magnify = imageio::thumbnail_scale(output, thumbnail_side) * std::max(output.width, output.height) / 12.0;
    d.bar_shift = 1;
    d.bar_label = "1 px of shift";
    std::string channels;
    for (const channel c : searched_channels(r.reference)) {
        // Taking off `origin` moves the tile's place from frame pixels to output pixels. The dot's
        // colour tells how long the remaining shift is, the other colour which channel it belongs
        // to.
        for (const reg::tile_residual& t : r.tiles[c])
            d.marks.push_back({t.at.x - origin.x, t.at.y - origin.y, t.left.x, t.left.y,
                               class_of(std::hypot(t.left.x, t.left.y)), colour_of(c)});
        channels += (channels.empty() ? "" : ", ") + std::string(channel_name(c));
    }
    // These limits repeat those in class_of by hand, so the two have to change together.
    d.legend = channels + " arrows: shift left; dots: \u2264 0.25 px white, \u2264 0.5 yellow, more orange";
    return d;
}

}  // namespace

std::vector<std::string> files_of(const preview_files& files)
{
    std::vector<std::string> all{files.thumbnail};
    all.insert(all.end(), files.after.begin(), files.after.end());
    all.insert(all.end(), files.before.begin(), files.before.end());
    if (!files.residual.empty()) all.push_back(files.residual);
    return all;
}

preview_files write_previews(const std::string& folder, const std::string& name, const composed_planes& output,
                             const channel_planes& input, point origin, const reg::registration* registration)
{
    const std::string stem = (folder.ends_with('/') ? folder : folder + "/") + name;
    preview_files files;
    files.thumbnail = stem + ".thumbnail.png";
    std::optional<imageio::residual_map> map;
    if (registration) {
        files.residual = stem + ".residual.png";
        map = imageio::residual_map{files.residual, residual_drawing_of(*registration, origin, output.dims())};
    }
    imageio::write_thumbnail(files.thumbnail, output, thumbnail_side, map ? &*map : nullptr);
    const composed_planes before = whole_view(input);
    for (std::size_t k = 0; k < crop_places.size(); ++k) {
        const rect area = crop_at(crop_places[k], output.dims());
        files.after[k] = stem + ".after-" + crop_places[k] + ".png";
        imageio::write_full_size(files.after[k], crop_view(output, area));
        // With origin 12,8 a top-left crop of full size covers columns 12 to 268 and rows 8 to 264
        // of the frames, the same place in every channel, so the shift between them shows.
        const rect in_frames{area.left + origin.x, area.top + origin.y, area.right + origin.x, area.bottom + origin.y};
        files.before[k] = stem + ".before-" + crop_places[k] + ".png";
        imageio::write_full_size(files.before[k], crop_view(before, in_frames));
    }
    // The files share one folder, so the thumbnail's path stands for them all; the call has to
    // follow the last write.
    sync_folder_of(files.thumbnail);  // the renames of all of them
    return files;
}

}  // namespace zorv::cli
