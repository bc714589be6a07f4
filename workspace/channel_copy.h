#pragma once
// The copy of one channel from a single-channel file into the source picture.

#include <array>

#include "platform/picture.h"

namespace zorv {

// Which channels of the source came from files of their own, by index_of(channel).
using loaded_channels = std::array<bool, 3>;

// Copies the `copied` channel's byte of every pixel of `file` into `source` and clears the
// bytes of channels not yet loaded; bytes of loaded channels stay. While no
// channel is loaded the source first takes the file's size.
//
// Rows are copied from the top: a file with more rows than the source fails
// with "Scan line index out of range" once the source's rows are done. A file
// wider than 2048 pixels fails with "Range check error" before any row. Of a
// file wider than the source, only the columns the two share are copied.
void copy_channel(const picture& file, picture& source, channel copied, const loaded_channels& loaded);

}  // namespace zorv
