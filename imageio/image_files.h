#pragma once
// Picture files for the command line, through Qt's image readers and writers:
// read by their content, whatever their name, at any size memory allows;
// written by the output's extension, complete before they replace a file.
// Failures name the file.

#include <string>
#include <string_view>

#include "planes/channel_planes.h"

namespace zorv::imageio {

// Lets the readers allocate up to half the machine's memory for one picture
// (Qt's own limit is 128 MiB, less than one 16-bit plate).
void allow_large_pictures();

// A colour picture's red, green and blue (a grey picture gives three equal planes).
[[nodiscard]] channel_planes read_colour(const std::string& path);
// A plate read as grey (a colour picture by its luminance) and cut into its
// three frames, top to bottom in `order` (planes/plate.h).
[[nodiscard]] channel_planes read_plate(const std::string& path, const std::array<channel, 3>& order);
// One channel's own values (from a grey picture, its grey), and its depth.
[[nodiscard]] sample_plane read_channel(const std::string& path, channel c, int& bits);

// A path's extension with its dot (".tif"), or empty: none, or only a hidden file's leading dot.
[[nodiscard]] std::string extension_of(const std::string& path);

// The writer's format for an extension (".png", ".tif", ".tiff", ".bmp",
// ".jpg", ".jpeg", any case), or empty.
[[nodiscard]] std::string format_of_extension(std::string_view extension);

// Writes 16-bit planes as 16-bit PNG or TIFF, other formats at 8 bits (BMP at
// 24 bits). The file is replaced only once the whole picture is written.
void write_picture(const std::string& path, const composed_planes& picture);

}  // namespace zorv::imageio
