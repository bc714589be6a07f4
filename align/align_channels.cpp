// Accepting the frame: the pattern cut from the reference channel, the two
// other channels searched for it, their offsets set and the result composed.

#include "align/align.h"
#include "search/align_exact.h"
#include "app/globals.h"
#include "app/zorv_form.h"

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
    const zorv::rect cut = zorv::pattern_area(this->source(), source.dimensions(), radius);
    move_dx = 0;
    move_dy = 0;
    const zorv::point start = cut.corner();
    best_offset.at(zorv::index_of(reference_channel)) = start;

    const zorv::channel_mask& reference_mask = channel_masks.at(zorv::index_of(reference_channel));
    pattern_image = std::make_unique<zorv::picture>(zorv::cut_pattern(source, cut, reference_mask));
    pattern_width = pattern_image->width();
    pattern_height = pattern_image->height();

    const zorv::pattern_search search({&source, pattern_image.get(), reference_mask, {}, radius, start});
    const std::array<zorv::channel, 2> searched = zorv::searched_channels(reference_channel);
    const std::array<zorv::search_result, 2> found =
        search.find_both(channel_masks.at(zorv::index_of(searched[0])), channel_masks.at(zorv::index_of(searched[1])));
    const std::array<zorv::point, 2> offsets{take_found(searched[0], found[0], start),
                                             take_found(searched[1], found[1], start)};
    zorv_form->channel_offset = {};
    for (std::size_t k = 0; k < searched.size(); ++k)
        zorv::set_offset(zorv_form->channel_offset, searched[k], offsets[k]);
    end_framing();
    zorv_form->create_image();
}

// A channel in which nothing could be judged better than the start keeps the
// start as its best and the offset (0, 0).
zorv::point t_align::take_found(zorv::channel channel, const zorv::search_result& found, zorv::point start)
{
    best_offset.at(zorv::index_of(channel)) = found.found ? zorv::point{found.x, found.y} : start;
    return zorv::channel_offset_of(start, found);
}
