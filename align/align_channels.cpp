// Accepting the frame: the pattern cut from the reference channel, the two
// other channels searched for it, their offsets set and the result composed.

#include <algorithm>

#include "align/align.h"
#include "app/globals.h"
#include "app/zorv_form.h"
#include "platform/checked.h"
#include "platform/errors.h"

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

// The smallest pattern whose score is defined: its divisor (w - 2)(h - 2) is not 0.
constexpr int min_pattern_size = 3;

// The pattern: the part of the frame on which every offset within the radius
// can be tried, or a refusal when too little of it is left.
zorv::pixel_rect pattern_rect(const zorv::pixel_rect& frame, const zorv::picture& source, std::int32_t radius)
{
    const zorv::pixel_rect part = zorv::searchable_part(inside(frame, source), source.width(), source.height(), radius);
    if (part.width() < min_pattern_size || part.height() < min_pattern_size)
        zorv::fail(zorv::frame_too_close_text(radius));
    return part;
}

}  // namespace

int t_align::channel_value(std::uint8_t channel, const std::uint8_t* pixel) const
{
    return zorv::channel_value(pixel, channel_masks.at(channel));
}

// The search starts where the pattern was cut, so the offset (0, 0) is the
// pattern's own place and every offset within the radius around it is tried.
void t_align::align_channels()
{
    ensure_min_radius();
    const zorv::picture& source = zorv_form->source_image;
    const zorv::pixel_rect cut = pattern_rect({source_left, source_top, source_right, source_bottom}, source, radius);
    move_dx = 0;
    move_dy = 0;
    const offset_xy start{cut.left, cut.top};
    best_offset.at(reference_channel) = start;

    pattern_image = std::make_unique<zorv::picture>(zorv::cut_pattern(source, cut, channel_masks.at(reference_channel)));
    pattern_width = pattern_image->width();
    pattern_height = pattern_image->height();

    const zorv::pattern_search search(
        {&source, pattern_image.get(), channel_masks.at(reference_channel), {}, radius, start.x, start.y});
    std::array<bool, 3> found{};
    for (const std::uint8_t c : searched_channels(reference_channel)) found.at(c) = search_channel(c, search, start);

    // A channel's offset is the distance from where its best match lies back
    // to where the pattern was cut. A channel in which nothing was found keeps
    // offset (0, 0).
    zorv_form->channel_offset = {};
    for (const std::uint8_t c : searched_channels(reference_channel)) {
        if (!found.at(c)) continue;
        const offset_xy to = best_offset.at(c);
        zorv_form->channel_offset[x_slot(c)] = zorv::checked_sub(start.x, to.x);
        zorv_form->channel_offset[x_slot(c) + 1] = zorv::checked_sub(start.y, to.y);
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
