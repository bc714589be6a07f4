// Editing the frame in framing mode: an edge grabbed with one pointer press,
// dragged, and let go with the next; the resize pointer shapes over the edges;
// the arrow keys moving a grabbed edge or the whole frame; Enter accepting.

#include "align/align.h"
#include "app/globals.h"
#include "app/view_control.h"
#include "app/zorv_form.h"
#include "core/checked.h"
#include "platform/virtual_key.h"

namespace {

// Every change of the frame is made between two drawings of its outline: the
// first erases it, the second draws it where it now is.
template <class Change>
void redrawn(t_align& a, Change change)
{
    a.draw_frame();
    change();
    a.draw_frame();
}

// Whether a pointer position is within the tolerance either side of an edge,
// ends excluded, counted in screen pixels: on a view drawn reduced an edge is
// reached from as far on the screen as at natural size. Dragging and the keys
// keep the tolerance in picture pixels.
class hover_reach {
public:
    explicit hover_reach(std::int32_t tolerance)
        : tolerance_(tolerance), picture_(zorv_form->view_picture()), drawn_(zorv_form->main_image->drawn_size())
    {}
    [[nodiscard]] bool across(std::int64_t x, std::int64_t edge) const
    {
        return zorv::within_screen_reach(x, edge, tolerance_, picture_.width(), drawn_.width);
    }
    [[nodiscard]] bool down(std::int64_t y, std::int64_t edge) const
    {
        return zorv::within_screen_reach(y, edge, tolerance_, picture_.height(), drawn_.height);
    }

private:
    std::int32_t tolerance_;
    const zorv::picture& picture_;
    zorv::size drawn_;
};

bool between(std::int64_t value, std::int64_t low, std::int64_t high) { return low < value && value < high; }

}  // namespace

bool t_align::edge_grabbed() const { return dragging && (drag_edges & all_edges) != 0; }

bool t_align::grabbed(frame_edge e) const { return (drag_edges & edge_bit(e)) != 0; }

std::int32_t t_align::edge(frame_edge e) const
{
    switch (e) {
    case frame_edge::left: return frame_left;
    case frame_edge::top: return frame_top;
    case frame_edge::right: return frame_right;
    case frame_edge::bottom: return frame_bottom;
    }
    return 0;
}

void t_align::set_edge(frame_edge e, std::int32_t v)
{
    switch (e) {
    case frame_edge::left: set_frame_left(v); break;
    case frame_edge::top: set_frame_top(v); break;
    case frame_edge::right: set_frame_right(v); break;
    case frame_edge::bottom: set_frame_bottom(v); break;
    }
}

// Whether a grabbed edge may go to `to`: it never comes within the tolerance
// of the opposite edge, nor leaves the view picture.
bool t_align::edge_may_go(frame_edge e, std::int64_t to) const
{
    const zorv::picture& view = zorv_form->view_picture();
    const std::int64_t tol = edge_tolerance;
    switch (e) {
    case frame_edge::left: return to >= 0 && to < frame_right - tol;
    case frame_edge::right: return to < view.width() && to > frame_left + tol;
    case frame_edge::top: return to >= 0 && to < frame_bottom - tol;
    case frame_edge::bottom: return to < view.height() && to > frame_top + tol;
    }
    return false;
}

// The first grabbed edge, of left, right, top and bottom in that order, that
// may go to `place_of(edge)`: the pointer's place when dragging, the edge's own
// when a key steps it.
template <class Place>
std::optional<frame_edge> t_align::first_movable_grabbed_edge(Place place_of) const
{
    for (const frame_edge e : {frame_edge::left, frame_edge::right, frame_edge::top, frame_edge::bottom})
        if (grabbed(e) && edge_may_go(e, place_of(e))) return e;
    return std::nullopt;
}

void t_align::toggle_drag(Qt::MouseButton, std::int32_t, std::int32_t)
{
    if (!framing) return;
    dragging = !dragging;
    if (dragging)
        drag_edges = hover_edge;
    else
        hover_edge = 0;
}

void t_align::track_pointer(std::int32_t x, std::int32_t y)
{
    if (!framing) return;
    if (edge_grabbed()) {
        drag_grabbed_edge(x, y);
        take_anchors();
        map_frame_if_shown();
    }
    hit_test_left_and_right(x, y);
    hit_test_top_and_bottom(x, y);
}

// The first grabbed edge that may go to the pointer goes there.
void t_align::drag_grabbed_edge(std::int32_t x, std::int32_t y)
{
    const auto pointer = [&](frame_edge e) { return across(e) ? x : y; };
    if (const std::optional<frame_edge> e = first_movable_grabbed_edge(pointer))
        redrawn(*this, [&] { set_edge(*e, pointer(*e)); });
}

// Outside the frame's vertical span the edge under the pointer stays as it was.
void t_align::hit_test_left_and_right(std::int32_t x, std::int32_t y)
{
    if (!between(y, frame_top, frame_bottom)) return;
    const hover_reach reach(edge_tolerance);
    if (reach.across(x, frame_left))
        show_hover(edge_bit(frame_edge::left), Qt::SizeHorCursor);
    else if (reach.across(x, frame_right))
        show_hover(edge_bit(frame_edge::right), Qt::SizeHorCursor);
    else
        show_hover(0, Qt::ArrowCursor);
}

// The left and right edges win over the top and bottom ones.
void t_align::hit_test_top_and_bottom(std::int32_t x, std::int32_t y)
{
    if ((hover_edge & (edge_bit(frame_edge::left) | edge_bit(frame_edge::right))) != 0) return;
    if (!between(x, frame_left, frame_right)) return;
    const hover_reach reach(edge_tolerance);
    if (reach.down(y, frame_top))
        show_hover(edge_bit(frame_edge::top), Qt::SizeVerCursor);
    else if (reach.down(y, frame_bottom))
        show_hover(edge_bit(frame_edge::bottom), Qt::SizeVerCursor);
    else
        show_hover(0, Qt::ArrowCursor);
}

// The arrow shape stands for the view's default pointer.
void t_align::show_hover(edge_set edge, Qt::CursorShape shape)
{
    hover_edge = edge;
    if (shape == Qt::ArrowCursor)
        zorv_form->main_image->unsetCursor();
    else
        zorv_form->main_image->setCursor(shape);
}

void t_align::handle_key(std::uint8_t key)
{
    if (!framing || !keys_enabled) return;
    if (edge_grabbed())
        step_grabbed_edge(key);
    else
        move_whole_frame(key);
}

// The first key with an edge grabbed is the last the frame takes until
// framing mode is cancelled.
void t_align::step_grabbed_edge(std::uint8_t key)
{
    keys_enabled = false;
    if (const std::optional<frame_edge> e = first_movable_grabbed_edge([&](frame_edge e) { return edge(e); }))
        step_edge(key, *e);
    map_frame_if_shown();
}

// Left and up step an edge back by one pixel, right and down forward; the
// frame is redrawn whichever key it was.
void t_align::step_edge(std::uint8_t key, frame_edge e)
{
    const std::uint8_t back = across(e) ? zorv::vk::left : zorv::vk::up;
    const std::uint8_t forward = across(e) ? zorv::vk::right : zorv::vk::down;
    const std::int32_t at = edge(e);
    redrawn(*this, [&] {
        if (key == back)
            set_edge(e, zorv::checked_sub(at, 1));
        else if (key == forward)
            set_edge(e, zorv::checked_add(at, 1));
    });
}

// An arrow moves the frame one pixel from its anchors, as long as at least
// half of it stays on the view picture; Enter aligns the channels on the frame
// as it stands.
void t_align::move_whole_frame(std::uint8_t key)
{
    const zorv::picture& view = zorv_form->view_picture();
    const std::int64_t dx = move_dx, dy = move_dy;
    switch (key) {
    case zorv::vk::left:
        if (frame_left + dx + half_width < 0) return;
        move_dx = zorv::checked_sub(move_dx, 1);
        break;
    case zorv::vk::right:
        if (frame_right + dx - half_width >= view.width()) return;
        move_dx = zorv::checked_add(move_dx, 1);
        break;
    case zorv::vk::up:
        if (frame_top + dy + half_height < 0) return;
        move_dy = zorv::checked_sub(move_dy, 1);
        break;
    case zorv::vk::down:
        if (frame_bottom + dy - half_height >= view.height()) return;
        move_dy = zorv::checked_add(move_dy, 1);
        break;
    case zorv::vk::enter: align_channels(); break;
    default: return;
    }
    place_moved_frame();
}

// The frame at its anchors moved by (move_dx, move_dy). In framing mode it is
// drawn and mapped there, so that Enter and the accept button search where the
// frame is shown. After an alignment the edges are set all the same, but
// nothing is drawn: the composed picture keeps no outline.
void t_align::place_moved_frame()
{
    const bool shown = framing;
    if (shown) draw_frame();
    set_frame_left(zorv::checked_add(anchor_left, move_dx));
    set_frame_right(zorv::checked_add(anchor_right, move_dx));
    set_frame_top(zorv::checked_add(anchor_top, move_dy));
    set_frame_bottom(zorv::checked_add(anchor_bottom, move_dy));
    if (!shown) return;
    draw_frame();
    map_frame_if_shown();
}

// A view without pixels (an icon or metafile loaded in framing mode) has no
// scale to map by: every pointer move would report the same division by
// zero. The frame is mapped again once there is a picture; aligning on such
// a view is refused.
void t_align::map_frame_if_shown()
{
    if (!zorv_form->view_picture().empty()) map_frame_to_source();
}
