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
