#pragma once
// Picture files, chosen by the extension of their name without regard to case:
// "bmp" is decoded; "ico", "emf" and "wmf" are accepted and give an empty
// picture; anything else is refused. Pictures are written as 24-bit BMP files.

#include <cstdint>
#include <span>
#include <string>

#include "platform/picture.h"

namespace zorv {

// The registered formats, in the order the picture dialogs list them.
struct picture_format {
    const char* extension;
    const char* description;
};
inline constexpr picture_format picture_formats[] = {
    {"bmp", "Bitmaps"}, {"ico", "Icons"}, {"emf", "Enhanced Metafiles"}, {"wmf", "Metafiles"}};

// The extension of a file name: what follows the last dot of its last
// component, or nothing when it has no dot.
[[nodiscard]] std::string extension_of(const std::string& path);

// Reads a picture file. Fails with the unknown-extension error, the file error
// (naming the file and the system's reason) or "Bitmap image is not valid";
// nothing is returned half read.
[[nodiscard]] picture read_picture_file(const std::string& path);

// Decodes the bytes of a bitmap file: a picture, or "Bitmap image is not valid".
[[nodiscard]] picture decode_bitmap(std::span<const std::uint8_t> bytes);

// Writes `p` as a 24-bit BMP file whatever the name's extension. The file is
// complete before it replaces any file of that name; on failure (the file
// error naming the file) nothing was replaced. (In a folder that takes no new
// file, a file we may write is written in place: see replace_file.)
void write_bmp_file(const std::string& path, const picture& p);

}  // namespace zorv
