/*
 * Merges one channel of a plate into the source picture. The first plate sizes the source, then
 * each shared row gets the wanted byte copied and the bytes of channels not yet loaded zeroed.
 */
#include "workspace/channel_copy.h"

#include <algorithm>

#include "core/errors.h"

namespace zorv {

void copy_channel(const picture& file, picture& source, channel copied, const loaded_channels& loaded)
{
    if (std::none_of(loaded.begin(), loaded.end(), [](bool b) { return b; }))
        source.set_size(file.width(), file.height());
    // Runs after set_size, so a first plate that is too wide has already resized the source when
    // this fails.
    if (file.height() > 0) check_pixel_range(0, file.width() - 1);

    const int columns = std::min(file.width(), source.width());
    const int rows = std::min(file.height(), source.height());
    for (int r = 0; r < rows; ++r) {
        const std::uint8_t* from = file.row(r);
        std::uint8_t* to = source.row(r);
        for (std::size_t i = 0; i < 3; ++i) {
            if (i == index_of(copied)) {
                for (int j = 0; j < columns; ++j) to[j * bytes_per_pixel + i] = from[j * bytes_per_pixel + i];
            } else if (!loaded[i]) {
                for (int j = 0; j < columns; ++j) to[j * bytes_per_pixel + i] = 0;
            }
        }
    }
    if (file.height() > source.height()) fail(scan_line_out_of_range);
}

}  // namespace zorv
