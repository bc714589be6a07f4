#pragma once
// Where the main window goes on the monitors, and which monitor holds it.
// Plain values in desktop coordinates; no toolkit.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/geometry.h"

namespace zorv {

// A monitor's whole area (not its work area) and whether it is the primary one.
struct monitor {
    rect bounds;
    bool primary = false;
};

// The monitor to place the window on and the place it takes when the
// settings give none.
struct placement {
    std::optional<std::size_t> monitor;  // nothing when no monitor is primary
    point default_place;
};

// The monitor at `stored_index` when there is one, else the first primary
// monitor. The default place centres the window within the chosen monitor's
// width and height, or the screen's when none is chosen, counted from the
// desktop's origin (not from the monitor's corner); halves round toward zero.
[[nodiscard]] placement choose_placement(const std::vector<monitor>& monitors, std::int32_t stored_index,
                                         std::int32_t screen_width, std::int32_t screen_height,
                                         std::int32_t window_width, std::int32_t window_height);

// A window is its top-left corner and its size, not a rectangle: a stored
// place may lie anywhere, and its far edge beyond 32 bits.

// Moves a window fully onto a monitor, keeping its size. Each axis: a window
// reaching past the far edge is pulled back to it; a window whose near edge
// lay before the monitor's (looking at the place given, not at the pull) ends
// on the near edge. A window larger than the monitor thus ends on the near
// edge when it started before it, and on the far edge otherwise.
[[nodiscard]] point move_onto_monitor(point place, size window, const rect& monitor_bounds);

// The monitor whose area shares the most with the window (the first of
// equals), or when it shares none, the nearest; nothing without monitors.
[[nodiscard]] std::optional<std::size_t> monitor_holding(point place, size window,
                                                         const std::vector<monitor>& monitors);

}  // namespace zorv
