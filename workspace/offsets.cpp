// The channel offsets: composition, the nudge buttons and Reset.

#include "align/align.h"
#include "app/globals.h"
#include "app/view_control.h"
#include "app/zorv_form.h"
#include "core/checked.h"

// Composes afresh from source_image with the total offsets, not from the picture on show, so a
// change to channel_offset becomes visible only through this call.
void Tzorv_form::create_image()
{
    if (!has_picture) return;
    zorv::compose(source_image, channel_offset, composite_image);
    main_image->assign(composite_image);
    show_image();
}

// The offset is stored first because create_image reads it. Without a picture the sum is still
// kept, until present_source zeroes it.
void Tzorv_form::nudge(zorv::offset_slot slot, int delta)
{
    channel_offset[slot] = zorv::checked_add(channel_offset[slot], delta);
    create_image();
}

void Tzorv_form::reset_buttonClick()
{
    // While framing is on, Reset only cancels the frame; otherwise present_source zeroes all the
    // offsets and composes again.
    if (framing_on())
        aligner->cancel_frame();
    else
        present_source(source_image);
}

// Up and left pass -1, down and right +1, so two clicks on red up take red_y from 0 to -2.
void Tzorv_form::red_up_correction_buttonClick() { nudge(zorv::red_y, -1); }
void Tzorv_form::red_down_correction_buttonClick() { nudge(zorv::red_y, +1); }
void Tzorv_form::red_left_correction_buttonClick() { nudge(zorv::red_x, -1); }
void Tzorv_form::red_right_correction_buttonClick() { nudge(zorv::red_x, +1); }
void Tzorv_form::green_up_correction_buttonClick() { nudge(zorv::green_y, -1); }
void Tzorv_form::green_down_correction_buttonClick() { nudge(zorv::green_y, +1); }
void Tzorv_form::green_left_correction_buttonClick() { nudge(zorv::green_x, -1); }
void Tzorv_form::green_right_correction_buttonClick() { nudge(zorv::green_x, +1); }
void Tzorv_form::blue_up_correction_buttonClick() { nudge(zorv::blue_y, -1); }
void Tzorv_form::blue_down_correction_buttonClick() { nudge(zorv::blue_y, +1); }
void Tzorv_form::blue_left_correction_buttonClick() { nudge(zorv::blue_x, -1); }
void Tzorv_form::blue_right_correction_buttonClick() { nudge(zorv::blue_x, +1); }
