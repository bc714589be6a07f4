// The window's pictures: clearing, presenting, loading and saving, the view.

#include <QApplication>
#include <QFrame>
#include <QPalette>

#include "align/align.h"
#include "app/globals.h"
#include "app/view_control.h"
#include "app/zorv_form.h"
#include "platform/picture_file.h"

namespace {

zorv::bgr window_colour()
{
    // QColor components are ints from 0 to 255, so the casts lose nothing; the order is blue,
    // green, red.
    const QColor c = QApplication::palette().color(QPalette::Base);
    return {static_cast<std::uint8_t>(c.blue()), static_cast<std::uint8_t>(c.green()),
            static_cast<std::uint8_t>(c.red())};
}

}  // namespace

zorv::picture& Tzorv_form::view_picture() { return main_image->picture(); }

void Tzorv_form::clear_workspace()
{
    // While `creating` is set, the test short-circuits and neither framing_on nor aligner is used.
    if (creating || !framing_on())
        present_source(source_image);
    else
        aligner->cancel_frame();
    channel_loaded = {};
    // The fill must follow the branch above, since present_source assigns a picture to main_image
    // and would paint over it.
    view_picture().fill(window_colour());
    main_image->update();
    // From here create_image returns at once, so a nudge leaves the blank view alone until a file
    // is loaded.
    has_picture = false;
}

// The offsets are zeroed before create_image uses them. That call composes from source_image, not
// from `p`, so what `p` put in main_image stays only while has_picture is false.
void Tzorv_form::present_source(zorv::picture& p)
{
    channel_offset = {};
    main_image->assign(p);
    create_image();
}

void Tzorv_form::load_colour_file(const std::string& name, zorv::picture& p)
{
    p = zorv::read_picture_file(name);
    // Set before present_source, whose create_image would otherwise do nothing.
    has_picture = true;
    present_source(p);
}

void Tzorv_form::load_channel_file(const std::string& name, zorv::picture& p, zorv::channel channel)
{
    channel_image = zorv::read_picture_file(name);
    // copy_channel gets channel_loaded as it was before this file; the channel is marked only
    // afterwards.
    zorv::copy_channel(channel_image, p, channel, channel_loaded);
    channel_loaded[zorv::index_of(channel)] = true;
    has_picture = true;
    present_source(p);
}

void Tzorv_form::load_image(zorv::picture& p, zorv::channel channel)
{
    if (open_dialog.execute(this)) load_channel_file(zorv::local_file_name(open_dialog.file_name), p, channel);
}

void Tzorv_form::load(zorv::channel channel) { load_image(source_image, channel); }

void Tzorv_form::save_image()
{
    // Set on each call, so the dialog starts from this name and not from the one chosen last time.
    save_dialog.file_name = QStringLiteral("exported.bmp");
    if (!save_dialog.execute(this)) return;
    zorv::write_bmp_file(zorv::local_file_name(save_dialog.file_name), view_picture());
}

void Tzorv_form::show_image()
{
    // contentsRect leaves out the panel's frame; it is read on each call, so the view follows the
    // panel's current size.
    fit_view(image_panel->contentsRect().width(), image_panel->contentsRect().height());
    main_image->update();
    main_image->show();
}

void Tzorv_form::fit_view(int width, int height)
{
    main_image->setGeometry(image_panel->contentsRect().x(), image_panel->contentsRect().y(), width, height);
}

void Tzorv_form::load_buttonClick()
{
    if (open_dialog.execute(this)) load_colour_file(zorv::local_file_name(open_dialog.file_name), source_image);
}

void Tzorv_form::save_buttonClick() { save_image(); }
void Tzorv_form::clear_buttonClick() { clear_workspace(); }
void Tzorv_form::load_red_buttonClick() { load(zorv::channel::red); }
void Tzorv_form::load_green_buttonClick() { load(zorv::channel::green); }
void Tzorv_form::load_blue_buttonClick() { load(zorv::channel::blue); }
