#pragma once
// Picture files for the command line, through libvips: read by their content,
// whatever their name, with every sample as the file holds it; written by the
// output's extension, complete before they replace a file. Failures name the
// file: zorv::error "<path>: <what>".
//
// Coordinates: a picture's pixels, (0, 0) its top-left corner as a viewer
// shows it (after the file's EXIF orientation), x to the right, y down. Pages
// are counted from 0.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/channel.h"
#include "planes/channel_planes.h"

namespace zorv::imageio {

struct read_options {
    // The channels of a plate's frames top to bottom, or of --pages' pages first to last.
    std::array<channel, 3> order{channel::blue, channel::green, channel::red};
    // Which page of a multi-page file to read, 0 the first. A file of more
    // than one page is refused unless one is chosen (or `pages` is set).
    std::optional<int> page;
    // Three pages of one size as the three channels, in `order`.
    bool pages = false;
    // The most pixels a channel may have; a file whose header claims more is
    // refused before its data is read.
    std::int64_t max_pixels = std::int64_t{1} << 30;
};

// What a file says besides its samples and is carried to the output: ICC
// profile, resolution, EXIF and XMP. Opaque; copyable.
struct metadata;

struct decoded {
    channel_planes planes;
    std::shared_ptr<const metadata> meta;
};

// Starts libvips (once, before any other call here and before the program
// starts threads of its own: it sets VIPSHOME for a moment; argv0 as main()
// has it). Every read afterwards is refused at the first damaged or missing data.
void start(const char* argv0);

// A colour picture's red, green and blue as stored (a grey picture gives three
// equal planes; an alpha channel is left out).
[[nodiscard]] decoded read_colour(const std::string& path, const read_options& options);
// A plate: three frames of one grey picture stacked top to bottom in
// options.order, cut by plate_frames (planes/plate.h); with options.pages,
// three pages of one file instead. A colour plate is read by its luma
// (0.299 R + 0.587 G + 0.114 B of the stored values; equal R, G, B give that
// value exactly); an alpha channel is left out.
[[nodiscard]] decoded read_plate(const std::string& path, const read_options& options);
// One file per channel: from a grey file its grey, from a colour file its own
// channel. The three must be of one size (the error names each file's size);
// mixed depths are brought to the deepest (8 to 16 bits: times 257; integer
// to float: the values as they are). The metadata is the green file's.
[[nodiscard]] decoded read_separate(const per_channel<std::string>& paths, const read_options& options);

// Writes the composed picture in the format of the path's extension,
// through a temporary file beside it (removed on failure, and on SIGINT or
// SIGTERM once interruption.h's handler is installed) that replaces the path
// once complete and synced; a symbolic link's target is replaced, keeping its
// permission bits. Refused: a path that is a folder, a FIFO or a device (left
// as they are), an unknown extension, float samples in a format other than
// TIFF or FITS. 8-bit samples are written at 8 bits; 16-bit ones stay 16-bit
// in PNG, TIFF, JPEG 2000 (written lossless) and FITS; JPEG (quality 95) and
// BMP are 8-bit (16 bits brought down as v * 255 / 65535, rounded). `meta`
// (may be null): ICC profile (an RGB one: a grey picture's does not describe
// the RGB written), resolution, EXIF and XMP carried over where the format
// holds them, the orientation set to 1 (upright). Errors give the system's
// reason ("No space left on device").
void write_picture(const std::string& path, const composed_planes& picture, const metadata* meta);

// A path's extension with its dot (".tif"), or empty: none, or only a hidden file's leading dot.
[[nodiscard]] std::string extension_of(const std::string& path);

// The writer's format for an extension, any case: "png" (.png), "tiff" (.tif,
// .tiff), "bmp", "jpeg" (.jpg, .jpeg), "jp2" (.jp2), "fits" (.fits); or empty.
[[nodiscard]] std::string format_of_extension(std::string_view extension);

}  // namespace zorv::imageio
