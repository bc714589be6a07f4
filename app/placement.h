#pragma once
// Where the main window goes on the monitors, and which monitor holds it.
// Plain values in desktop coordinates; no toolkit.

#include <cstdint>
#include <optional>
#include <vector>

namespace zorv {

struct rectangle {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// A monitor's whole area (not its work area) and whether it is the primary one.
struct monitor {
    rectangle bounds;
    bool primary = false;
};

struct position {
    std::int32_t left = 0;
    std::int32_t top = 0;
    friend bool operator==(const position&, const position&) = default;
};

// The monitor to place the window on and the place it takes when the
// settings give none.
struct placement {
    std::optional<std::size_t> monitor;  // nothing when no monitor is primary
    position default_place;
};

// The monitor at `stored_index` when there is one, else the first primary
// monitor. The default place centres the window within the chosen monitor's
// width and height, or the screen's when none is chosen, counted from the
// desktop's origin (not from the monitor's corner); halves round toward zero.
[[nodiscard]] placement choose_placement(const std::vector<monitor>& monitors, std::int32_t stored_index,
                                         std::int32_t screen_width, std::int32_t screen_height,
                                         std::int32_t window_width, std::int32_t window_height);

// Moves a window fully onto a monitor, keeping its size. Each axis: a window
// reaching past the far edge is pulled back to it; a window whose near edge
// lay before the monitor's (looking at the place given, not at the pull) ends
// on the near edge. A window larger than the monitor thus ends on the near
// edge when it started before it, and on the far edge otherwise.
[[nodiscard]] position move_onto_monitor(rectangle window, const rectangle& monitor_bounds);

// The monitor whose area shares the most with the window (the first of
// equals), or when it shares none, the nearest; nothing without monitors.
[[nodiscard]] std::optional<std::size_t> monitor_holding(const rectangle& window,
                                                         const std::vector<monitor>& monitors);

}  // namespace zorv
