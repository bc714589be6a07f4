// The window's handlers that hand their event to the alignment engine: the
// R, G and B buttons, the accept button, the pointer over the view and the keys.

#include "align/align.h"
#include "app/globals.h"
#include "app/zorv_form.h"

void Tzorv_form::chain_images_red_button_click()
{
    if (has_picture) aligner->start_frame(zorv::channel::red);
}

void Tzorv_form::chain_images_green_button_Click()
{
    if (has_picture) aligner->start_frame(zorv::channel::green);
}

void Tzorv_form::chain_images_blue_button_Click()
{
    if (has_picture) aligner->start_frame(zorv::channel::blue);
}

void Tzorv_form::accept_frame_buttonClick() { aligner->accept_frame(); }

void Tzorv_form::main_imageMouseDown(Qt::MouseButton button, int x, int y)
{
    if (aligner) aligner->toggle_drag(button, x, y);
}

void Tzorv_form::main_imageMouseMove(int x, int y)
{
    if (aligner) aligner->track_pointer(x, y);
}

void Tzorv_form::FormKeyDown(std::uint8_t key)
{
    if (aligner) aligner->handle_key(key);
}
