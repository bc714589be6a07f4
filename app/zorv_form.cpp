// The window's life: creation, destruction, the resize rule and the layout pass.

#include "app/zorv_form.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>

#include "align/align.h"
#include "app/arrow_pictures.h"
#include "app/example_folder.h"
#include "app/globals.h"
#include "app/settings.h"
#include "app/up_down_control.h"
#include "app/view_control.h"
#include "platform/error_report.h"
#include "platform/virtual_key.h"

namespace {

// The example pictures, beside the program or where an installation put them.
QString example_pictures_folder()
{
    // The lookup works on std::string paths in the file system's own encoding: encodeName converts
    // each QString on the way in and decodeName reverses it on the way out, so names outside ASCII
    // survive the round trip.
    std::vector<std::string> data_folders;
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        data_folders.push_back(QFile::encodeName(folder).toStdString());
    const std::string found = zorv::example_folder(QFile::encodeName(program_folder).toStdString(), data_folders);
    return QDir::cleanPath(QFile::decodeName(found.c_str()));
}

}  // namespace

// The order is fixed: connect_handlers reads the control pointers that build_controls fills in.
// Settings, the aligner and the minimum size are left to FormCreate.
Tzorv_form::Tzorv_form(QStringList arguments) : arguments_(std::move(arguments))
{
    build_controls();
    connect_handlers();
    accept_desktop_input();
}

Tzorv_form::~Tzorv_form()
{
    // Only the window that zorv_form points to may clear the shared globals, so destroying another
    // instance leaves them alone. After FormDestroy the aligner is already empty and this reset
    // does nothing.
    if (zorv_form == this) {
        aligner.reset();
        zorv_form = nullptr;
    }
}

void Tzorv_form::connect_handlers()
{
    const std::pair<QAbstractButton*, void (Tzorv_form::*)()> clicks[] = {
        {load_button, &Tzorv_form::load_buttonClick},
        {save_button, &Tzorv_form::save_buttonClick},
        {reset_button, &Tzorv_form::reset_buttonClick},
        {clear_button, &Tzorv_form::clear_buttonClick},
        {load_red_button, &Tzorv_form::load_red_buttonClick},
        {load_green_button, &Tzorv_form::load_green_buttonClick},
        {load_blue_button, &Tzorv_form::load_blue_buttonClick},
        {red_up_button, &Tzorv_form::red_up_correction_buttonClick},
        {red_right_button, &Tzorv_form::red_right_correction_buttonClick},
        {red_down_button, &Tzorv_form::red_down_correction_buttonClick},
        {red_left_button, &Tzorv_form::red_left_correction_buttonClick},
        {green_up_button, &Tzorv_form::green_up_correction_buttonClick},
        {green_right_button, &Tzorv_form::green_right_correction_buttonClick},
        {green_down_button, &Tzorv_form::green_down_correction_buttonClick},
        {green_left_button, &Tzorv_form::green_left_correction_buttonClick},
        {blue_up_button, &Tzorv_form::blue_up_correction_buttonClick},
        {blue_right_button, &Tzorv_form::blue_right_correction_buttonClick},
        {blue_down_button, &Tzorv_form::blue_down_correction_buttonClick},
        {blue_left_button, &Tzorv_form::blue_left_correction_buttonClick},
        {chain_images_red_button, &Tzorv_form::chain_images_red_button_click},
        {chain_images_green_button, &Tzorv_form::chain_images_green_button_Click},
        {chain_images_blue_button, &Tzorv_form::chain_images_blue_button_Click},
        {accept_frame_button, &Tzorv_form::accept_frame_buttonClick},
        {radius_ok_buttonn, &Tzorv_form::radius_ok_buttonnClick},
    };
    // The handlers in the table take no arguments. The return type of guarded_handler's callable
    // rules out a call with the signal's bool, so Qt settles on the call without arguments.
    for (const auto& [button, handler] : clicks)
        connect(button, &QAbstractButton::clicked, this, guarded_handler(this, handler));
    // textChanged is emitted for setText as well as for typing, so radius_editChange also runs
    // when the program rewrites the field.
    connect(radius_edit, &QLineEdit::textChanged, this, guarded_handler(this, &Tzorv_form::radius_editChange));
    connect(radius_edit, &QLineEdit::returnPressed, this, guarded_handler(this, &Tzorv_form::radius_editKeyPress));
    connect(radius_spin, &up_down_control::clicked, this, guarded_handler(this, &Tzorv_form::radius_spinClick));
    connect(main_image, &view_control::pointer_pressed, this, guarded_handler(this, &Tzorv_form::main_imageMouseDown));
    connect(main_image, &view_control::pointer_moved, this, guarded_handler(this, &Tzorv_form::main_imageMouseMove));
    connect(load_item, &QAction::triggered, this, guarded_handler(this, &Tzorv_form::load_buttonClick));
    connect(save_item, &QAction::triggered, this, guarded_handler(this, &Tzorv_form::save_buttonClick));
}

void Tzorv_form::FormCreate()
{
    // While this is set, the framing test in FormCanResize and apply_resize_rule is skipped, so
    // the size rule does not depend on framing state during creation.
    creating = true;
    // Before the window is shown it has no frame yet: its outer size is its client size.
    min_height = frameGeometry().height();
    // With the size given by build_controls the minimum becomes 533 x 463. A resize before this
    // call would change the minimum too.
    min_width = frameGeometry().width();
    laying_out = false;
    radius_updating = false;
    has_picture = false;
    source_image = {};
    channel_image = {};
    composite_image = {};
    clear_workspace();
    // Qt paints every widget double-buffered: the view never flickers.
    program_folder = QCoreApplication::applicationDirPath() + '/';
    // example_pictures_folder reads program_folder, so that must be assigned first.
    open_dialog.initial_dir = example_pictures_folder();
    help_file = program_folder + "zorv.hlp";
    accept_frame_button->setEnabled(false);
    settings_file = open_settings_file();
    radius_dirty = false;
    load_settings();
    // The aligner is constructed from the settings file, so this has to stand between opening and
    // closing it.
    aligner = std::make_unique<t_align>(*settings_file);
    settings_file->close();
    settings_file.reset();
    // Only the first argument is loaded; further ones are ignored. The load comes after the
    // settings and the aligner are in place, and its guard lets creation carry on to the lines
    // below.
    if (!arguments_.isEmpty()) {
        // A picture that cannot be read is reported; the window opens all the same.
        zorv::run_guarded([this] { load_colour_file(zorv::local_file_name(arguments_.constFirst()), source_image); });
    }
    // Cleared before the resize rule is applied, so that the rule takes framing into account from
    // here on.
    creating = false;
    apply_resize_rule();
}

void Tzorv_form::FormDestroy()
{
    source_image = {};
    channel_image = {};
    composite_image = {};
    // The order matters: save_settings and write_radius need the file open, and the radius must be
    // written before the aligner is released. FormCreate must have run, since the aligner is
    // dereferenced without a test.
    settings_file = open_settings_file();
    save_settings();
    aligner->write_radius(*settings_file);
    aligner.reset();
    settings_file->close();
    settings_file.reset();
}

// Answers without changing anything. With a minimum of 533 x 463, a request for 533 x 463 passes
// and 532 x 600 does not; in framing mode even the present size is refused.
bool Tzorv_form::FormCanResize(int new_width, int new_height) const
{
    if (!creating && framing_on()) return false;
    return new_width >= min_width && new_height >= min_height;
}

void Tzorv_form::apply_resize_rule()
{
    if (!creating && framing_on()) {
        // setFixedSize sets the minimum and the maximum to the present size. Qt does not
        // re-evaluate the rule by itself, so this method must be called again whenever framing
        // starts or ends.
        setFixedSize(size());
        return;
    }
    // The minimum was taken before the window had a frame, so it is the design
    // client size; the window manager adds the frame.
    setMinimumSize(min_width, min_height);
    // Lifts the maximum that setFixedSize left behind; without this the window could not grow
    // again after framing.
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void Tzorv_form::FormResize() { resize_form(); }

void Tzorv_form::resize_form()
{
    // A resize that arrives while a layout pass is running is dropped, which stops the pass from
    // re-entering itself.
    if (laying_out) return;
    laying_out = true;
    // The destructor clears the flag on every way out, an exception from fit_view included. A flag
    // left set would make every later layout return at once.
    struct clear_on_exit {
        ~clear_on_exit() { laying_out = false; }
    } clear;
    // The control panel keeps its height and sticks to the bottom edge; the image panel then takes
    // what is above, so it must be placed second. At 533 x 463 with an 85-pixel panel, y is 378
    // and the image panel is 533 x 378.
    control_panel->setGeometry(0, height() - control_panel->height(), width(), control_panel->height());
    image_panel->setGeometry(0, 0, width(), control_panel->y());
    // contentsRect leaves out the panel's one-pixel frame: a 533 x 378 panel gives the view 531 x
    // 376.
    fit_view(image_panel->contentsRect().width(), image_panel->contentsRect().height());
}

// guarded_handler only builds the callable; the second pair of parentheses runs it at once.
void Tzorv_form::resizeEvent(QResizeEvent*) { guarded_handler(this, &Tzorv_form::FormResize)(); }

// The window's own keys: those sent to the window itself or to the view, which
// handles none. A focused button or the radius field keeps the keys sent to it,
// Enter included. The key goes on as if unhandled.
void Tzorv_form::keyPressEvent(QKeyEvent* event)
{
    // Qt hands a key that a child ignores up to its parent, so keys meant for a focused button can
    // arrive here as well. The focus test keeps those away from FormKeyDown.
    const QWidget* focus = focusWidget();
    if (focus == nullptr || focus == main_image) {
        const std::uint8_t key = zorv::vk::from_qt_key(event->key());
        zorv::run_guarded([&] { FormKeyDown(key); });
    }
    QWidget::keyPressEvent(event);
}

// popup returns at once instead of waiting for a choice; the chosen item is handled through the
// triggered connections made in connect_handlers. It takes screen coordinates, hence globalPos.
void Tzorv_form::contextMenuEvent(QContextMenuEvent* event) { zorv_menu->popup(event->globalPos()); }
