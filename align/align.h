#pragma once
// The alignment engine. This first version holds what the window already asks
// of it: whether framing mode is on, and how to leave it.

class t_align {
public:
    t_align() = default;

    bool framing = false;

    // Leaves framing mode and presents the unshifted source.
    void cancel_frame();
};

// Whether the engine exists and is in framing mode; before the window's
// creation step has made the engine, it is not.
[[nodiscard]] bool framing_on();
