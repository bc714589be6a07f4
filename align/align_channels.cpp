// Accepting the frame: the window's pictures given to the exact alignment
// (search/align_exact.h), its offsets set and the result composed.

#include "align/align.h"
#include "app/globals.h"
#include "app/zorv_form.h"
#include "search/align_exact.h"

// The rules name this operation; it reads one channel's value of a pixel
// through the engine's mask for it (zorv::channel_value reads any mask).
int t_align::channel_value(zorv::channel channel, const std::uint8_t* pixel) const
{
    return zorv::channel_value(pixel, channel_masks.at(zorv::index_of(channel)));
}

// The search starts where the pattern was cut, so the offset (0, 0) is the
// pattern's own place and every offset within the radius around it is tried.
void t_align::align_channels()
{
    ensure_min_radius();
    const zorv::picture& source = zorv_form->source_image;
    move_dx = 0;  // the next framing's keyboard moves start afresh, as the rules ask
    move_dy = 0;
    zorv::per_channel<zorv::channel_values> values;
    for (const zorv::channel c : zorv::all_channels)
        values[c] = [&source, &mask = channel_masks.at(zorv::index_of(c))](const zorv::rect& area) {
            return zorv::masked_values(source, area, mask);
        };
    const zorv::exact_alignment found =
        zorv::align_exact(source.dimensions(), values, reference_channel, radius, this->source());

    pattern_image = std::make_unique<zorv::picture>(
        zorv::cut_pattern(source, found.pattern, channel_masks.at(zorv::index_of(reference_channel))));
    pattern_width = pattern_image->width();
    pattern_height = pattern_image->height();
    for (const zorv::channel c : zorv::all_channels) best_offset.at(zorv::index_of(c)) = found.match[c];
    zorv_form->channel_offset = zorv::offsets_of(found.offsets);
    end_framing();
    zorv_form->create_image();
}
