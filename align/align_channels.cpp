// Accepting the frame: the pattern cut from the reference channel, the two
// other channels searched for it, their offsets set and the result composed.

#include <algorithm>

#include "align/align.h"
#include "app/globals.h"
#include "app/zorv_form.h"
#include "platform/checked.h"
#include "platform/scaled.h"

namespace {

// The channels searched for each reference, in the order they are searched.
std::array<std::uint8_t, 2> searched_channels(std::uint8_t reference)
{
    switch (reference) {
    case 2: return {1, 0};
    case 1: return {2, 0};
    default: return {2, 1};
    }
}

zorv::offset_slot x_slot(std::uint8_t channel)
{
    return channel == 2 ? zorv::red_x : channel == 1 ? zorv::green_x : zorv::blue_x;
}

// The mapped frame, brought inside the source picture: a frame moved partly
// off the view, or kept while a load replaced the pictures, is cut to the part
// that lies on the picture.
zorv::pixel_rect inside(const zorv::pixel_rect& r, const zorv::picture& p)
{
    const int left = std::clamp(r.left, 0, p.width()), top = std::clamp(r.top, 0, p.height());
    return {left, top, std::clamp(r.right, left, p.width()), std::clamp(r.bottom, top, p.height())};
}

}  // namespace

int t_align::channel_value(std::uint8_t channel, const std::uint8_t* pixel) const
{
    return zorv::channel_value(pixel, channel_masks.at(channel));
}

void t_align::align_channels(std::int32_t x, std::int32_t y)
{
    ensure_min_radius();
    move_dx = 0;
    move_dy = 0;
    const zorv::picture& source = zorv_form->source_image;
    const offset_xy start{zorv::scaled(x, frame_width, source_width), zorv::scaled(y, frame_height, source_height)};
    best_offset.at(reference_channel) = start;

    const zorv::pixel_rect cut = inside({source_left, source_top, source_right, source_bottom}, source);
    pattern_image = std::make_unique<zorv::picture>(zorv::cut_pattern(source, cut, channel_masks.at(reference_channel)));
    pattern_width = pattern_image->width();
    pattern_height = pattern_image->height();

    const zorv::pattern_search search(
        {&source, pattern_image.get(), channel_masks.at(reference_channel), {}, radius, start.x, start.y});
    std::array<bool, 3> found{};
    for (const std::uint8_t c : searched_channels(reference_channel)) found.at(c) = search_channel(c, search, start);

    // A channel's offset is the distance from where its best match lies back
    // to where the pattern was cut. The start can lie a pixel or so away from
    // that corner (it is scaled by the frame's size, the corner by the view's),
    // and measuring from the start would shift even a picture already in
    // register. A channel in which nothing was found keeps offset (0, 0).
    zorv_form->channel_offset = {};
    for (const std::uint8_t c : searched_channels(reference_channel)) {
        if (!found.at(c)) continue;
        const offset_xy to = best_offset.at(c);
        zorv_form->channel_offset[x_slot(c)] = zorv::checked_sub(cut.left, to.x);
        zorv_form->channel_offset[x_slot(c) + 1] = zorv::checked_sub(cut.top, to.y);
    }
    end_framing();
    zorv_form->create_image();
}

// A channel in which nothing could be judged better than the start keeps the
// start as its best; the result says whether anything was found.
bool t_align::search_channel(std::uint8_t channel, const zorv::pattern_search& search, offset_xy start)
{
    const zorv::search_result found = search.find(channel_masks.at(channel));
    best_offset.at(channel) = found.found ? offset_xy{found.x, found.y} : start;
    return found.found;
}
