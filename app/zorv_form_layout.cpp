// The window's controls at their places, their captions, hints and fonts.

#include <QAction>
#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include "app/arrow_pictures.h"
#include "app/up_down_control.h"
#include "app/view_control.h"
#include "app/zorv_form.h"

namespace {

// The fixed coordinates below are laid out for this client size, which FormCreate later takes as
// the window's minimum. Changing it means moving the panels too.
constexpr int design_client_width = 533;
constexpr int design_client_height = 463;

// The font comes in by value, so the caller's font stays as it was and only the weight differs in
// the result.
QFont bold(QFont font)
{
    font.setBold(true);
    return font;
}

// Returns the control with its own type, so a new expression can be placed and assigned to its
// field in one line without a cast. An empty hint sets no tooltip.
template <class Control>
Control* place(Control* control, int left, int top, int width, int height, const QString& hint = {})
{
    control->setGeometry(left, top, width, height);
    if (!hint.isEmpty()) control->setToolTip(hint);
    return control;
}

QPushButton* bold_button(const QString& caption, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setFont(bold(button->font()));
    return button;
}

QLabel* channel_label(const QString& caption, int left, int top, QWidget* parent)
{
    auto* label = new QLabel(caption, parent);
    label->move(left, top);
    // No layout manager is used here, so the label must be sized to its text explicitly.
    label->adjustSize();
    return label;
}

// A frame button never takes the focus; its letter is bold, monospaced, in its colour.
QToolButton* frame_button(const QString& letter, const QColor& colour, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(letter);
    button->setFocusPolicy(Qt::NoFocus);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // A size in pixels does not grow with the screen's font resolution, which matters in a button
    // only 17 pixels high.
    font.setPixelSize(16);
    button->setFont(bold(font));
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, colour);
    button->setPalette(palette);
    return button;
}

}  // namespace

// Builds from the outside in: the window font comes before the children that inherit it,
// control_panel before the helpers that use it as parent, and the tab order last because it needs
// the finished controls.
void Tzorv_form::build_controls()
{
    setWindowTitle(QStringLiteral("Zorvane"));
    resize(design_client_width, design_client_height);
    // The system's sans-serif face at 8 points stands in for the classic dialog font.
    QFont window_font = font();
    window_font.setPointSize(8);
    setFont(window_font);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    image_panel = new QFrame(this);
    image_panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    image_panel->setLineWidth(1);
    // One pixel row stays free between this panel and the control panel at 378, which ends at 378
    // + 85 = 463. The first resize_form closes that gap.
    image_panel->setGeometry(0, 0, design_client_width, 377);
    main_image = new view_control(image_panel);
    // Inside the one-pixel frame the view starts at (1, 1) and measures 531 x 375.
    main_image->setGeometry(image_panel->contentsRect());

    control_panel = new QFrame(this);
    control_panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    control_panel->setGeometry(0, 378, design_client_width, 85);

    load_button = place(bold_button("Load", control_panel), 1, 1, 75, 22, "Load an image");
    save_button = place(bold_button("Save", control_panel), 1, 23, 75, 21, "Save image");
    reset_button = place(bold_button("Reset", control_panel), 1, 44, 75, 20, "Reset nudge adjustments");
    clear_button = place(bold_button("Clear", control_panel), 1, 64, 75, 20, "Clear the workspace");

    build_channel_controls();
    build_radius_group();
    build_frame_buttons();
    build_menu();
    set_tab_order();
}

void Tzorv_form::build_channel_controls()
{
    red_label = channel_label("Red", 89, 17, control_panel);
    QPalette black_text = red_label->palette();
    black_text.setColor(QPalette::WindowText, Qt::black);
    red_label->setPalette(black_text);
    green_label = channel_label("Green", 177, 17, control_panel);
    blue_label = channel_label("Blue", 273, 17, control_panel);

    // Each channel's four arrows form a cross whose top-left corner is at (left, 9).
    const auto cross = [this](int left, const QString& colour, arrow_button** up, arrow_button** right,
                              arrow_button** down, arrow_button** left_button) {
        // Builds one arrow with its hint, such as "Nudge red channel up". Each cross is three by
        // three cells of 16 pixels with the corners and the centre empty: for red, left is 113, so
        // up lies at (129, 9), right at (145, 25), down at (129, 41) and left at (113, 25).
        const auto arrow = [&](arrow_direction d, int x, int y, const QString& way) {
            return place(new arrow_button(d, control_panel), x, y, 16, 16,
                         QStringLiteral("Nudge %1 channel %2").arg(colour, way));
        };
        *up = arrow(arrow_direction::up, left + 16, 9, "up");
        *right = arrow(arrow_direction::right, left + 32, 25, "right");
        *down = arrow(arrow_direction::down, left + 16, 41, "down");
        *left_button = arrow(arrow_direction::left, left, 25, "left");
    };
    cross(113, "red", &red_up_button, &red_right_button, &red_down_button, &red_left_button);
    cross(209, "green", &green_up_button, &green_right_button, &green_down_button, &green_left_button);
    cross(297, "blue", &blue_up_button, &blue_right_button, &blue_down_button, &blue_left_button);

    // Each load button starts 8 pixels left of its cross (113 - 8 = 105) and one pixel below it,
    // as the crosses end at 41 + 16 = 57. Moving a cross means moving its button.
    load_red_button = place(bold_button("Load", control_panel), 105, 58, 67, 25, "Load red image");
    load_green_button = place(bold_button("Load", control_panel), 201, 58, 67, 25, "Load green image");
    load_blue_button = place(bold_button("Load", control_panel), 289, 58, 67, 25, "Load blue image");
}

void Tzorv_form::build_radius_group()
{
    radius_group = place(new QGroupBox("Pattern radius", control_panel), 369, 7, 161, 49);
    radius_group->setFont(bold(radius_group->font()));
    QFont plain = font();
    plain.setBold(false);  // stated, so that the group's bold title does not pass to its controls
    // Positions from here on are relative to the group, not the panel: the OK button at (14, 16)
    // stands at (383, 23) in control_panel.
    radius_ok_buttonn = place(new QPushButton("OK", radius_group), 14, 16, 25, 25);
    radius_edit = place(new QLineEdit(radius_group), 48, 16, 81, 21, "Set the alignment perimeter radius");
    radius_spin = place(new up_down_control(-10000, 10000, radius_group), 136, 16, 17, 25,
                        "Adjust the alignment perimeter radius");
    // The casts give the braced list a single element type; with three different pointer types the
    // loop would not compile.
    for (QWidget* w : {static_cast<QWidget*>(radius_ok_buttonn), static_cast<QWidget*>(radius_edit),
                       static_cast<QWidget*>(radius_spin)})
        w->setFont(plain);
}

void Tzorv_form::build_frame_buttons()
{
    const QString hint = QStringLiteral("Create frame for aligning");
    // The three buttons touch: each starts 32 pixels, one button width, after the one before.
    chain_images_red_button = place(frame_button("R", Qt::red, control_panel), 377, 63, 32, 17, hint);
    chain_images_green_button = place(frame_button("G", QColor(0, 128, 0), control_panel), 409, 63, 32, 17, hint);
    chain_images_blue_button = place(frame_button("B", Qt::blue, control_panel), 441, 63, 32, 17, hint);

    accept_frame_button = place(new QToolButton(control_panel), 488, 59, 32, 22, "Accept frame and align");
    accept_frame_button->setFocusPolicy(Qt::NoFocus);
    QIcon accept_icon(accept_frame_picture(1));
    accept_icon.addPixmap(accept_frame_picture(2));  // for dense screens
    accept_frame_button->setIcon(accept_icon);
    accept_frame_button->setIconSize(QSize(24, 18));
    accept_frame_button->setEnabled(false);
}

void Tzorv_form::build_menu()
{
    // The window owns the menu, and contextMenuEvent opens it. The two actions do nothing until
    // connect_handlers ties them to the same handlers as the Load and Save buttons.
    zorv_menu = new QMenu(this);
    load_item = zorv_menu->addAction("Load");
    save_item = zorv_menu->addAction("Save");
}

void Tzorv_form::set_tab_order()
{
    // The frame buttons are absent because they refuse the focus. A new control that takes the
    // focus needs a place here, or its turn is left to the order of creation.
    QWidget* const order[] = {
        load_button,      save_button,        red_up_button,     red_right_button,  red_down_button,  red_left_button,
        green_up_button,  green_right_button, green_down_button, green_left_button, blue_up_button,   blue_right_button,
        blue_down_button, blue_left_button,   load_red_button,   load_green_button, load_blue_button, reset_button,
        radius_edit,      radius_spin,        radius_ok_buttonn, clear_button};
    // Each call puts the second control right after the first, so the links must be made front to
    // back: 22 controls give 21 calls. Starting at 1 keeps order[i - 1] in range.
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}
