// The engine's life and the frame: framing mode, the edges, the mapping into
// the source picture and the reference channel shown alone.

#include "align/align.h"

#include <QToolButton>

#include "align/frame.h"
#include "app/globals.h"
#include "app/view_control.h"
#include "app/zorv_form.h"
#include "core/checked.h"

bool framing_on() { return aligner && aligner->state().framing; }

t_align::t_align(zorv::settings_file& settings_file)
{
    // The mask bytes follow the byte order of a pixel, so blue keeps byte 0, green byte 1 and red
    // byte 2.
    set_channel_mask(zorv::channel::blue, 255, 0, 0);
    set_channel_mask(zorv::channel::green, 0, 255, 0);
    set_channel_mask(zorv::channel::red, 0, 0, 255);
    read_radius(settings_file);
}

void t_align::set_channel_mask(zorv::channel channel, std::uint8_t byte0, std::uint8_t byte1, std::uint8_t byte2)
{
    channel_masks.at(zorv::index_of(channel)) = {byte0, byte1, byte2};
}

// The near edges are corrected against the far edge as it stands at the call, so the order of the
// setters matters: with frame_right at 60, a proposed left of 21 gives the odd sum 81 and becomes
// 20.
void t_align::set_frame_top(std::int32_t v) { frame_top = zorv::corrected_near_edge(v, frame_bottom); }
void t_align::set_frame_left(std::int32_t v) { frame_left = zorv::corrected_near_edge(v, frame_right); }

void t_align::set_frame_right(std::int32_t v)
{
    frame_right = zorv::corrected_far_edge(v, frame_left, zorv_form->source_image.width());
}

void t_align::set_frame_bottom(std::int32_t v)
{
    frame_bottom = zorv::corrected_far_edge(v, frame_top, zorv_form->source_image.height());
}

// Makes the present frame the origin of keyboard moves. Edges of 40 and 60 give a half_width of 20
// / 2 + 1 = 11, which move_whole_frame uses as its limit.
void t_align::take_anchors()
{
    anchor_top = frame_top;
    anchor_left = frame_left;
    anchor_right = frame_right;
    anchor_bottom = frame_bottom;
    anchor_x = frame_left;
    anchor_y = frame_top;
    half_width = zorv::checked_sub(frame_right, frame_left) / 2 + 1;
    half_height = zorv::checked_sub(frame_bottom, frame_top) / 2 + 1;
    // The anchors already contain the earlier moves; keeping the counts would make
    // place_moved_frame add them a second time.
    move_dx = 0;
    move_dy = 0;
}

void t_align::start_frame(zorv::channel channel)
{
    // Starting while already framing leaves the mode instead, whichever channel is asked for.
    if (framing) {
        cancel_frame();
        return;
    }
    // The edges left from the last framing go in as the previous frame and decide the parity
    // correction of top and left.
    const zorv::rect placed =
        zorv::placed_frame(zorv_form->view_picture().dimensions(), zorv_form->source_image.dimensions(), frame());
    frame_left = placed.left;
    frame_top = placed.top;
    frame_right = placed.right;
    frame_bottom = placed.bottom;
    take_anchors();
    map_frame_to_source();
    drag_edges = 0;
    hover_edge = 0;
    framing = true;
    reference_channel = channel;
    zorv_form->apply_resize_rule();
    show_reference_channel(zorv_form->source_image, channel_masks.at(zorv::index_of(channel)));
    zorv_form->show_image();
    // Rendering the channel overwrites the view's pixels, so the inverted outline can only be
    // drawn after it.
    draw_frame();
    zorv_form->accept_frame_button->setEnabled(true);
    // The frame's keys go to the window from the view, not to a focused button.
    zorv_form->main_image->setFocus();
}

void t_align::cancel_frame()
{
    // Inverting a second time erases the outline, which works only while the edges are unchanged.
    // It also shows the widget's outline again, so it must come before end_framing hides that.
    draw_frame();
    end_framing();
    dragging = false;
    drag_edges = 0;
    hover_edge = 0;
    // A key that stepped a grabbed edge has switched the keys off, and start_frame does not switch
    // them on.
    keys_enabled = true;
    zorv_form->present_source(zorv_form->source_image);
    zorv_form->create_image();
}

// What leaving framing mode always does, by cancelling or by aligning: the
// pattern goes, the pointer and the accept button are reset, the window may
// change its size again.
void t_align::end_framing()
{
    framing = false;
    pattern_image.reset();
    zorv_form->main_image->hide_frame_outline();
    zorv_form->main_image->unsetCursor();
    zorv_form->accept_frame_button->setEnabled(false);
    zorv_form->apply_resize_rule();
}

void t_align::accept_frame()
{
    // align_channels leaves framing mode itself, so no cancelling is needed here.
    if (framing) align_channels();
    zorv_form->show_image();
}

void t_align::draw_frame()
{
    // The frame's right and bottom are exclusive, while a QRect built from two points includes
    // both corners, hence the - 1 below.
    zorv::draw_focus_rect(zorv_form->view_picture(), frame());
    zorv_form->main_image->show_frame_outline(
        QRect(QPoint(frame_left, frame_top), QPoint(frame_right - 1, frame_bottom - 1)));
}

void t_align::map_frame_to_source()
{
    const zorv::rect s =
        zorv::map_to_source(frame(), zorv_form->view_picture().dimensions(), zorv_form->source_image.dimensions());
    source_top = s.top;
    source_left = s.left;
    source_right = s.right;
    source_bottom = s.bottom;
    // Sizes are taken from the edges after mapping, each edge having been truncated on its own, so
    // source_width is not simply frame_width scaled.
    frame_width = zorv::checked_sub(frame_right, frame_left);
    frame_height = zorv::checked_sub(frame_bottom, frame_top);
    source_width = zorv::checked_sub(source_right, source_left);
    source_height = zorv::checked_sub(source_bottom, source_top);
}

void t_align::show_reference_channel(const zorv::picture& picture, const zorv::channel_mask& mask)
{
    zorv::render_channel(picture, zorv_form->view_picture(), mask);
}
