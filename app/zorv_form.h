#pragma once
// The main window: every control, the workspace pictures and offsets, and the
// handlers of its events. Construction and layout live in app/, the workspace
// operations in workspace/.
//
// The operations, fields and handlers keep the names the window's rules give
// them, even where a name says less than it does: create_image composes the
// channels and shows the result, load_image asks for a file and loads one
// channel from it, show_image fits and shows the view (accepting a frame
// shows it twice, once composed and once more as the rules ask), and the
// handlers are named by control and event (radius_ok_buttonnClick included).

#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/dialogs.h"
#include "platform/error_report.h"
#include "platform/picture.h"
#include "platform/settings_file.h"
#include "workspace/channel_copy.h"
#include "workspace/compose.h"

class QAction;
class QIcon;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class arrow_button;
class up_down_control;
class view_control;

class Tzorv_form : public QWidget {
    Q_OBJECT
public:
    // `arguments` are the command-line arguments after the program's name.
    explicit Tzorv_form(QStringList arguments = {});
    ~Tzorv_form() override;

    // Fields, in their declared order.
    bool has_picture = false;
    zorv::picture composite_image;
    zorv::picture channel_image;
    zorv::loaded_channels channel_loaded{};
    std::int32_t min_height = 0;
    std::int32_t min_width = 0;
    std::unique_ptr<zorv::settings_file> settings_file;  // open only while creating and destroying
    zorv::picture source_image;
    zorv::channel_offsets channel_offset{};
    bool radius_dirty = false;

    QString help_file;

    // Controls.
    QFrame* image_panel;
    view_control* main_image;
    QFrame* control_panel;
    QPushButton* load_button;
    QPushButton* save_button;
    QPushButton* reset_button;
    QPushButton* clear_button;
    QLabel* red_label;
    QLabel* green_label;
    QLabel* blue_label;
    arrow_button* red_up_button;
    arrow_button* red_right_button;
    arrow_button* red_down_button;
    arrow_button* red_left_button;
    arrow_button* green_up_button;
    arrow_button* green_right_button;
    arrow_button* green_down_button;
    arrow_button* green_left_button;
    arrow_button* blue_up_button;
    arrow_button* blue_right_button;
    arrow_button* blue_down_button;
    arrow_button* blue_left_button;
    QPushButton* load_red_button;
    QPushButton* load_green_button;
    QPushButton* load_blue_button;
    QGroupBox* radius_group;
    QPushButton* radius_ok_buttonn;
    QLineEdit* radius_edit;
    up_down_control* radius_spin;
    QToolButton* chain_images_red_button;
    QToolButton* chain_images_green_button;
    QToolButton* chain_images_blue_button;
    QToolButton* accept_frame_button;
    QMenu* zorv_menu;
    QAction* load_item;
    QAction* save_item;
    zorv::picture_dialog open_dialog{zorv::picture_dialog::kind::open};
    zorv::picture_dialog save_dialog{zorv::picture_dialog::kind::save};

    // Creation, destruction, size.
    void FormCreate();
    void FormDestroy();
    [[nodiscard]] bool FormCanResize(int new_width, int new_height) const;
    void FormResize();
    void resize_form();

    // The settings kept between runs.
    void load_settings();
    void save_settings();

    // Pictures, loading and saving.
    void clear_workspace();
    void present_source(zorv::picture& p);
    void load_colour_file(const std::string& name, zorv::picture& p);
    void load_channel_file(const std::string& name, zorv::picture& p, zorv::channel channel);
    void load_image(zorv::picture& p, zorv::channel channel);
    void load(zorv::channel channel);
    void save_image();
    void show_image();
    void fit_view(int width, int height);
    [[nodiscard]] zorv::picture& view_picture();

    // Offsets and composition.
    void create_image();

    // Event handlers.
    void load_buttonClick();
    void save_buttonClick();
    void clear_buttonClick();
    void reset_buttonClick();
    void load_red_buttonClick();
    void load_green_buttonClick();
    void load_blue_buttonClick();
    void red_up_correction_buttonClick();
    void red_down_correction_buttonClick();
    void red_left_correction_buttonClick();
    void red_right_correction_buttonClick();
    void green_up_correction_buttonClick();
    void green_down_correction_buttonClick();
    void green_left_correction_buttonClick();
    void green_right_correction_buttonClick();
    void blue_up_correction_buttonClick();
    void blue_down_correction_buttonClick();
    void blue_left_correction_buttonClick();
    void blue_right_correction_buttonClick();
    void chain_images_red_button_click();
    void chain_images_green_button_Click();
    void chain_images_blue_button_Click();
    void accept_frame_buttonClick();
    void main_imageMouseDown(Qt::MouseButton button, int x, int y);
    void main_imageMouseMove(int x, int y);
    void FormKeyDown(std::uint8_t key);  // a virtual-key code
    void drop_file(const QString& name);
    void close_window();

    // The pattern radius group.
    void restore_radius_edit();
    void radius_editChange();
    void radius_editKeyPress();  // Enter
    void radius_ok_buttonnClick();
    void radius_spinClick(int new_position);

    // Keeps Qt's size limits in step with the resize rule: never smaller than
    // at creation, and no size change at all in framing mode.
    void apply_resize_rule();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void build_controls();
    void build_channel_controls();
    void build_radius_group();
    void build_frame_buttons();
    void build_menu();
    void set_tab_order();
    void connect_handlers();
    void accept_desktop_input();
    void nudge(zorv::offset_slot slot, int delta);

    QStringList arguments_;
};

// The program's icon in every size it is drawn at.
[[nodiscard]] QIcon program_icon();

// A handler of the window as a callable for Qt's signals: it runs inside the
// error guard and takes as many of the signal's arguments as it names (the
// `checked` of a button's click goes unused, as with any slot).
template <class Handler>
[[nodiscard]] auto guarded_handler(Tzorv_form* form, Handler handler)
{
    return [form, handler](auto... args) -> decltype(std::invoke(handler, form, args...)) {
        zorv::run_guarded([&] { std::invoke(handler, form, args...); });
    };
}
