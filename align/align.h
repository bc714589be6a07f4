#pragma once
// The alignment engine: the frame the user puts around a feature of one
// channel, the pattern search that aligns the two other channels to it, and
// the pattern radius that bounds the search.

#include <QtCore/qnamespace.h>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "align/picture_search.h"
#include "platform/picture.h"
#include "platform/settings_file.h"

// The frame's edges, and a set of them in one byte: left 1, top 2, right 4, bottom 8.
enum class frame_edge : std::uint8_t { left, top, right, bottom };
[[nodiscard]] constexpr bool across(frame_edge e) { return e == frame_edge::left || e == frame_edge::right; }
using edge_set = std::uint8_t;
inline constexpr edge_set all_edges = 15;
[[nodiscard]] constexpr edge_set edge_bit(frame_edge e)
{
    return static_cast<edge_set>(1u << static_cast<unsigned>(e));
}

// The engine's state, under the names the rules give it. Only the engine's own
// members change it (align/align*.cpp, align/frame_editing.cpp,
// align/radius.cpp); the window and the tests read it through t_align::state().
struct align_state {
    bool framing = false;
    std::int32_t anchor_top = 0, anchor_left = 0, anchor_right = 0, anchor_bottom = 0;
    std::int32_t frame_top = 0, frame_left = 0, frame_right = 0, frame_bottom = 0;
    std::int32_t frame_width = 0, frame_height = 0;
    std::int32_t source_top = 0, source_left = 0, source_right = 0, source_width = 0, source_height = 0,
                 source_bottom = 0;
    std::int32_t half_width = 0, half_height = 0;
    edge_set drag_edges = 0;
    bool dragging = false;
    edge_set hover_edge = 0;
    bool keys_enabled = true;
    std::int32_t move_dx = 0, move_dy = 0;
    std::int32_t anchor_x = 0, anchor_y = 0;
    std::unique_ptr<zorv::picture> pattern_image;
    std::int32_t radius = 8;
    std::int32_t pattern_width = 0, pattern_height = 0;
    std::int32_t edge_tolerance = 8;
    std::array<zorv::channel_mask, 3> channel_masks{};  // by index_of(channel), as is best_offset
    std::array<zorv::point, 3> best_offset{};
    zorv::channel reference_channel = zorv::channel::blue;

    [[nodiscard]] zorv::rect frame() const { return {frame_left, frame_top, frame_right, frame_bottom}; }
    [[nodiscard]] zorv::rect source() const { return {source_left, source_top, source_right, source_bottom}; }
};

class t_align : private align_state {
public:
    // Reads the radius from the open settings file and shows it.
    explicit t_align(zorv::settings_file& settings_file);

    [[nodiscard]] const align_state& state() const { return *this; }

    // The frame.
    void start_frame(zorv::channel channel);
    void cancel_frame();
    void accept_frame();
    void draw_frame();
    void map_frame_to_source();
    void set_frame_top(std::int32_t v);
    void set_frame_left(std::int32_t v);
    void set_frame_right(std::int32_t v);
    void set_frame_bottom(std::int32_t v);
    void show_reference_channel(const zorv::picture& picture, const zorv::channel_mask& mask);
    void set_channel_mask(zorv::channel channel, std::uint8_t byte0, std::uint8_t byte1, std::uint8_t byte2);

    // The search.
    void align_channels();
    [[nodiscard]] int channel_value(zorv::channel channel, const std::uint8_t* pixel) const;

    // Editing the frame with the pointer (positions in view-picture pixels)
    // and the keys (virtual-key codes).
    void toggle_drag(Qt::MouseButton button, std::int32_t x, std::int32_t y);
    void track_pointer(std::int32_t x, std::int32_t y);
    void handle_key(std::uint8_t key);

    // The radius.
    void read_radius(zorv::settings_file& settings_file);
    void write_radius(zorv::settings_file& settings_file) const;
    void set_radius(std::int32_t value);
    void ensure_min_radius();

private:
    void take_anchors();
    void end_framing();
    [[nodiscard]] bool edge_grabbed() const;
    [[nodiscard]] bool grabbed(frame_edge e) const;
    [[nodiscard]] std::int32_t edge(frame_edge e) const;
    void set_edge(frame_edge e, std::int32_t v);
    [[nodiscard]] bool edge_may_go(frame_edge e, std::int64_t to) const;
    template <class Place>
    [[nodiscard]] std::optional<frame_edge> first_movable_grabbed_edge(Place place_of) const;
    void drag_grabbed_edge(std::int32_t x, std::int32_t y);
    void hit_test_left_and_right(std::int32_t x, std::int32_t y);
    void hit_test_top_and_bottom(std::int32_t x, std::int32_t y);
    void show_hover(edge_set edge, Qt::CursorShape shape);
    void step_grabbed_edge(std::uint8_t key);
    void step_edge(std::uint8_t key, frame_edge e);
    void move_whole_frame(std::uint8_t key);
    void place_moved_frame();
    void map_frame_if_shown();
};

// Whether the engine exists and is in framing mode; before the window's
// creation step has made the engine, it is not.
[[nodiscard]] bool framing_on();
