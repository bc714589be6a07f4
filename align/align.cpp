#include "align/align.h"

#include <QToolButton>

#include "app/globals.h"
#include "app/zorv_form.h"

bool framing_on() { return aligner && aligner->framing; }

void t_align::cancel_frame()
{
    zorv_form->accept_frame_button->setEnabled(false);
    framing = false;
    zorv_form->present_source(zorv_form->source_image);
    zorv_form->create_image();
}
