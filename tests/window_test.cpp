// The real window, driven offscreen by clicks, menus and the dialog hook.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <limits>

#include "align/align.h"
#include "app/arrow_pictures.h"
#include "app/globals.h"
#include "app/up_down_control.h"
#include "app/view_control.h"
#include "platform/bmp_file.h"
#include "platform/picture_file.h"
#include "test_support.h"
#include "workspace/compose.h"

namespace zorv {
namespace {

using test::click;
using test::composed;
using test::distinct_picture;

// Takes the palette's Base colour in the blue, green, red order that bgr is built in. The clear
// test fills its expected blank view with it, so that test holds under whatever palette the
// platform supplies.
bgr window_colour()
{
    const QColor c = QApplication::palette().color(QPalette::Base);
    return {static_cast<std::uint8_t>(c.blue()), static_cast<std::uint8_t>(c.green()),
            static_cast<std::uint8_t>(c.red())};
}

class window_test : public test::window_fixture {
protected:
    // Gives every channel plate the same file name, whichever button loads it, so a test tells
    // plates apart by their pixels and size alone.
    void load_plate(QPushButton* button, const picture& p) { load_with(button, p, "plate.bmp"); }
};

TEST_F(window_test, starts_with_an_empty_workspace_and_every_control_in_place)
{
    test::window_under_test w;
    EXPECT_EQ(w->windowTitle(), "Zorvane");
    EXPECT_EQ(w->size(), QSize(533, 463));
    EXPECT_FALSE(w->has_picture);
    EXPECT_FALSE(w->accept_frame_button->isEnabled());
    EXPECT_TRUE(w->view_picture().empty());
    EXPECT_TRUE(hooks.reports.empty());
    EXPECT_EQ(w->help_file, program_folder + "zorv.hlp");

    struct expected_control {
        QWidget* control;
        QRect place;
        const char* caption;
        const char* hint;
    };
    // geometry() is relative to a widget's own parent, so places can only be compared between
    // controls that share one. An empty hint is checked too: the control must then have no
    // tooltip.
    const expected_control controls[] = {
        {w->load_button, {1, 1, 75, 22}, "Load", "Load an image"},
        {w->save_button, {1, 23, 75, 21}, "Save", "Save image"},
        {w->reset_button, {1, 44, 75, 20}, "Reset", "Reset nudge adjustments"},
        {w->clear_button, {1, 64, 75, 20}, "Clear", "Clear the workspace"},
        {w->red_up_button, {129, 9, 16, 16}, "", "Nudge red channel up"},
        {w->red_right_button, {145, 25, 16, 16}, "", "Nudge red channel right"},
        {w->red_down_button, {129, 41, 16, 16}, "", "Nudge red channel down"},
        {w->red_left_button, {113, 25, 16, 16}, "", "Nudge red channel left"},
        {w->green_up_button, {225, 9, 16, 16}, "", "Nudge green channel up"},
        {w->green_right_button, {241, 25, 16, 16}, "", "Nudge green channel right"},
        {w->green_down_button, {225, 41, 16, 16}, "", "Nudge green channel down"},
        {w->green_left_button, {209, 25, 16, 16}, "", "Nudge green channel left"},
        {w->blue_up_button, {313, 9, 16, 16}, "", "Nudge blue channel up"},
        {w->blue_right_button, {329, 25, 16, 16}, "", "Nudge blue channel right"},
        {w->blue_down_button, {313, 41, 16, 16}, "", "Nudge blue channel down"},
        {w->blue_left_button, {297, 25, 16, 16}, "", "Nudge blue channel left"},
        {w->load_red_button, {105, 58, 67, 25}, "Load", "Load red image"},
        {w->load_green_button, {201, 58, 67, 25}, "Load", "Load green image"},
        {w->load_blue_button, {289, 58, 67, 25}, "Load", "Load blue image"},
        {w->radius_group, {369, 7, 161, 49}, "", ""},
        {w->radius_ok_buttonn, {14, 16, 25, 25}, "OK", ""},
        {w->radius_edit, {48, 16, 81, 21}, "", "Set the alignment perimeter radius"},
        {w->radius_spin, {136, 16, 17, 25}, "", "Adjust the alignment perimeter radius"},
        {w->chain_images_red_button, {377, 63, 32, 17}, "R", "Create frame for aligning"},
        {w->chain_images_green_button, {409, 63, 32, 17}, "G", "Create frame for aligning"},
        {w->chain_images_blue_button, {441, 63, 32, 17}, "B", "Create frame for aligning"},
        {w->accept_frame_button, {488, 59, 32, 22}, "", "Accept frame and align"},
    };
    for (const expected_control& c : controls) {
        SCOPED_TRACE(c.hint);
        EXPECT_EQ(c.control->geometry(), c.place);
        EXPECT_EQ(c.control->toolTip(), c.hint);
        // Only buttons have their caption compared here. A group box is not a QAbstractButton, so
        // the cast gives null for radius_group and its title is checked separately below.
        if (auto* button = qobject_cast<QAbstractButton*>(c.control)) {
            EXPECT_EQ(button->text(), c.caption);
        }
    }
    // The casts give the braced list a single element type. Without them the loop could not deduce
    // one from a mix of button and group box pointers.
    for (QWidget* bold : {static_cast<QWidget*>(w->load_button), static_cast<QWidget*>(w->clear_button),
                          static_cast<QWidget*>(w->load_blue_button), static_cast<QWidget*>(w->radius_group)})
        EXPECT_TRUE(bold->font().bold());
    EXPECT_FALSE(w->radius_ok_buttonn->font().bold());
    EXPECT_EQ(w->radius_group->title(), "Pattern radius");
    EXPECT_EQ(w->red_label->text(), "Red");
    EXPECT_EQ(w->radius_spin->minimum(), -10000);
    EXPECT_EQ(w->radius_spin->maximum(), 10000);
    // These frame buttons take no focus, which agrees with their absence from the expected list in
    // the tab order test.
    for (QToolButton* frame_button : {w->chain_images_red_button, w->accept_frame_button})
        EXPECT_EQ(frame_button->focusPolicy(), Qt::NoFocus);
}

TEST_F(window_test, tab_order_follows_the_controls_table)
{
    test::window_under_test w;
    // The expected order differs from the order on screen: Reset sits with Load and Save at the
    // left, yet it comes after the plate buttons, and Clear comes last.
    const QList<QWidget*> expected = {
        w->load_button,       w->save_button,       w->red_up_button,      w->red_right_button,  w->red_down_button,
        w->red_left_button,   w->green_up_button,   w->green_right_button, w->green_down_button, w->green_left_button,
        w->blue_up_button,    w->blue_right_button, w->blue_down_button,   w->blue_left_button,  w->load_red_button,
        w->load_green_button, w->load_blue_button,  w->reset_button,       w->radius_edit,       w->radius_spin,
        w->radius_ok_buttonn, w->clear_button};
    QList<QWidget*> order;
    QWidget* next = w->load_button;
    // The focus chain is a ring, so the walk ends when it is back at Load. It also passes through
    // widgets that are not in the table, which the contains() test drops. A listed control missing
    // from the chain leaves `order` shorter than `expected`, and the comparison fails.
    do {
        if (expected.contains(next)) order << next;
        next = next->nextInFocusChain();
    } while (next != w->load_button);
    EXPECT_EQ(order, expected);

    // Activated with no control focused, the window gives the focus to Load.
    w->activateWindow();
    // Activation is asynchronous, and focusWidget() is null while no window of the application is
    // active. The wait must therefore succeed before the focus can be checked.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&*w));
    EXPECT_EQ(QApplication::focusWidget(), w->load_button);
}

TEST_F(window_test, the_first_argument_is_loaded_at_start)
{
    const picture p = distinct_picture(30, 20);
    const QString path = folder.write_bmp("start.bmp", p);
    // The second path names a file that is never written. Trying to open it would add a report, so
    // the empty report list below also shows that only the first argument was used.
    test::window_under_test w({path, folder.path("ignored.bmp")});
    EXPECT_TRUE(hooks.reports.empty());
    EXPECT_TRUE(w->has_picture);
    EXPECT_EQ(w->source_image, p);
    EXPECT_EQ(w->view_picture(), composed(p));
    EXPECT_FALSE(creating);
}

TEST_F(window_test, an_unreadable_argument_is_reported_and_the_window_opens_empty)
{
    const QString missing = folder.path("missing.bmp");
    test::window_under_test w({missing});
    // Comparing the whole vector checks the text and also that the failure was reported exactly
    // once.
    EXPECT_EQ(hooks.reports, std::vector<std::string>{"Cannot open file \"" + missing.toStdString() +
                                                      "\". No such file or directory."});
    EXPECT_FALSE(w->has_picture);
    // The flag has to be down after a failed start load as well as after a good one, since the
    // window goes on to be used either way.
    EXPECT_FALSE(creating);
    EXPECT_TRUE(w->isVisible());
}

TEST_F(window_test, load_reads_a_colour_picture_through_the_open_dialog)
{
    test::window_under_test w;
    const picture p = distinct_picture(40, 30);
    load(*w, p);
    // One entry means that a single dialog was opened for the load, and it started in the Example
    // folder beside the program.
    EXPECT_EQ(hooks.start_folders, std::vector<QString>{program_folder + "Example"});
    EXPECT_TRUE(w->has_picture);
    EXPECT_EQ(w->source_image, p);
    // An unshifted composition is one column and one row smaller than its source, so a width of 40
    // gives 39. The same crop explains the sizes expected in the other tests.
    EXPECT_EQ(w->view_picture().width(), 39);
    EXPECT_EQ(w->view_picture(), composed(p));

    // A cancelled dialog changes nothing.
    hooks.answer_next_dialog(std::nullopt);
    click(w->load_button);
    EXPECT_EQ(w->source_image, p);
    EXPECT_TRUE(hooks.reports.empty());
}

TEST_F(window_test, files_that_cannot_be_read_are_reported_and_change_nothing)
{
    test::window_under_test w;
    const picture p = distinct_picture(40, 30);
    load(*w, p);
    // Kept to show that a failed load does not redraw. Comparing source_image alone would miss a
    // view that was cleared or recomposed.
    const picture view_before = w->view_picture();

    std::vector<std::uint8_t> damaged = encode_bmp24(distinct_picture(50, 50));
    // Half of the bytes still covers the header of a 50 by 50 bitmap but not all of its rows, so
    // the file opens and only then proves invalid.
    damaged.resize(damaged.size() / 2);
    const struct {
        QString path;
        std::string report;
    } cases[] = {
        {folder.write_bytes("damaged.bmp", damaged), "Bitmap image is not valid."},
        {folder.write_bytes("photo.png", {1, 2}), "Unknown picture file extension (.png)"},
        {folder.path("gone.bmp"),
         "Cannot open file \"" + folder.path("gone.bmp").toStdString() + "\". No such file or directory."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        // Reports accumulate across loads. Clearing them lets each case expect a list of exactly
        // one.
        hooks.reports.clear();
        hooks.answer_next_dialog(c.path);
        click(w->load_button);
        EXPECT_EQ(hooks.reports, std::vector<std::string>{c.report});
        EXPECT_EQ(w->source_image, p);
        EXPECT_EQ(w->view_picture(), view_before);
        EXPECT_TRUE(w->has_picture);
    }
}

TEST_F(window_test, channel_plates_build_the_source_one_channel_at_a_time)
{
    test::window_under_test w;
    const picture green_plate = distinct_picture(100, 80);
    load_plate(w->load_green_button, green_plate);
    // The flags are indexed by index_of(channel), with green in the middle. Only the plate just
    // loaded is marked, although the source now has bytes for all three channels.
    EXPECT_EQ(w->channel_loaded, (loaded_channels{false, true, false}));
    EXPECT_TRUE(w->has_picture);
    // No flag was set before this plate, so copy_channel sized the source to 100 by 80 and zeroed
    // the blue and red bytes. Just the green byte comes from the file.
    EXPECT_EQ(w->source_image.pixel(17, 9), (bgr{0, green_plate.pixel(17, 9).green, 0}));
    EXPECT_EQ(w->view_picture().width(), 99);
    EXPECT_EQ(w->view_picture().height(), 79);

    picture red_plate(100, 80);
    // Three different bytes show which one is taken: the red plate must contribute its 3, never
    // the 1 or the 2.
    red_plate.fill({1, 2, 3});
    load_plate(w->load_red_button, red_plate);
    // Smaller than the source on purpose. Blue reaches columns 0 to 59 and rows 0 to 49, so pixel
    // (59, 49) is the last one with blue 200, and (60, 49) keeps the 0 written by the earlier
    // plates.
    picture blue_plate(60, 50);
    blue_plate.fill({200, 201, 202});
    load_plate(w->load_blue_button, blue_plate);
    EXPECT_EQ(w->channel_loaded, (loaded_channels{true, true, true}));
    EXPECT_EQ(w->source_image.pixel(59, 49), (bgr{200, green_plate.pixel(59, 49).green, 3}));
    EXPECT_EQ(w->source_image.pixel(60, 49), (bgr{0, green_plate.pixel(60, 49).green, 3}));
    EXPECT_EQ(w->view_picture(), composed(w->source_image));

    // One row too many: the error, and the flags and the view stay as they were.
    const picture view_before = w->view_picture();
    // Blue is unmarked by hand so that a failed load which set its flag anyway would show. Green
    // has to stay marked: with no flag set, the source would take the plate's 81 rows and there
    // would be no error.
    w->channel_loaded = {false, true, false};
    load_plate(w->load_blue_button, picture(100, 81));
    EXPECT_EQ(hooks.reports, std::vector<std::string>{"Scan line index out of range."});
    EXPECT_EQ(w->channel_loaded, (loaded_channels{false, true, false}));
    EXPECT_EQ(w->view_picture(), view_before);

    // A plate wider than a row can address: the error, the flags and the view as they were.
    hooks.reports.clear();
    // The last column would be 2048, one past the highest allowed, 2047. The plate needs at least
    // one row, because copy_channel skips the width check for a file of no height.
    load_plate(w->load_red_button, picture(2049, 2));
    EXPECT_EQ(hooks.reports, std::vector<std::string>{"Range check error."});
    EXPECT_EQ(w->channel_loaded, (loaded_channels{false, true, false}));
    EXPECT_EQ(w->view_picture(), view_before);

    // A colour picture replaces the source; the flags stay.
    const picture colour = distinct_picture(20, 10);
    load(*w, colour);
    EXPECT_EQ(w->source_image, colour);
    EXPECT_EQ(w->channel_loaded, (loaded_channels{false, true, false}));
}

TEST_F(window_test, each_nudge_button_moves_its_channel_by_one_pixel)
{
    test::window_under_test w;
    const picture p = distinct_picture(24, 18);
    load(*w, p);
    // Screen coordinates: up and left are -1, down and right are +1. Each row ties a button to one
    // slot of channel_offsets, so a button wired to the wrong channel or axis fails under its own
    // tooltip.
    const struct {
        QPushButton* button;
        offset_slot slot;
        int change;
    } nudges[] = {
        {w->red_up_button, red_y, -1},       {w->red_down_button, red_y, +1},      {w->red_left_button, red_x, -1},
        {w->red_right_button, red_x, +1},    {w->green_up_button, green_y, -1},    {w->green_down_button, green_y, +1},
        {w->green_left_button, green_x, -1}, {w->green_right_button, green_x, +1}, {w->blue_up_button, blue_y, -1},
        {w->blue_down_button, blue_y, +1},   {w->blue_left_button, blue_x, -1},    {w->blue_right_button, blue_x, +1},
    };
    for (const auto& n : nudges) {
        SCOPED_TRACE(n.button->toolTip().toStdString());
        // Reset puts all six offsets back to zero, so each round sees a single nudge and
        // `expected` needs just one non-zero slot.
        click(w->reset_button);
        click(n.button);
        channel_offsets expected{};
        expected[n.slot] = n.change;
        const picture expected_view = composed(p, expected);
        EXPECT_EQ(w->view_picture(), expected_view);
        // Normalisation may have moved all three together; the differences hold.
        channel_offsets stored = w->channel_offset;
        // The expected offsets go through the same normalisation, one axis at a time, so the
        // stored ones can be compared exactly and not merely by their differences.
        normalise_axis(expected[red_x], expected[green_x], expected[blue_x]);
        normalise_axis(expected[red_y], expected[green_y], expected[blue_y]);
        EXPECT_EQ(stored, expected);
    }
    // The loop's last nudge, blue right, is still in force. It lies on the x axis and leaves the
    // height alone, so the row lost here is due to red up.
    click(w->red_up_button);
    EXPECT_EQ(w->view_picture().height(), 16);  // one row less than the unshifted 17
}

TEST_F(window_test, nudges_without_a_picture_change_offsets_and_draw_nothing)
{
    test::window_under_test w;
    click(w->red_right_button);
    click(w->red_right_button);
    click(w->blue_up_button);
    // The slots run red x, red y, green x, green y, blue x, blue y. Two steps right give red x 2
    // and one step up gives blue y -1. With nothing composed, the values stay as clicked, not
    // normalised.
    EXPECT_EQ(w->channel_offset, (channel_offsets{2, 0, 0, 0, 0, -1}));
    EXPECT_TRUE(w->view_picture().empty());
    EXPECT_TRUE(hooks.reports.empty());
}

TEST_F(window_test, reset_and_clear)
{
    test::window_under_test w;
    const picture p = distinct_picture(30, 20);
    load(*w, p);
    click(w->green_left_button);
    click(w->reset_button);
    EXPECT_EQ(w->channel_offset, channel_offsets{});
    EXPECT_EQ(w->view_picture(), composed(p));

    click(w->clear_button);
    EXPECT_FALSE(w->has_picture);
    // Clear drops has_picture and blanks the view but keeps the source pixels, which is what lets
    // Reset bring them back below.
    EXPECT_EQ(w->source_image, p);
    // The blank has the size of the view it replaces, 29 by 19, and not the 30 by 20 of the
    // source.
    picture blank(29, 19);
    blank.fill(window_colour());
    EXPECT_EQ(w->view_picture(), blank);

    // Reset after Clear shows the plain, uncropped source; nudges still draw nothing.
    click(w->reset_button);
    EXPECT_EQ(w->view_picture(), p);
    click(w->red_up_button);
    EXPECT_EQ(w->view_picture(), p);
}

TEST_F(window_test, save_writes_the_view_as_a_24_bit_bitmap)
{
    test::window_under_test w;
    load(*w, distinct_picture(30, 20));
    // A shifted channel makes the view differ from the loaded picture, so the files can match only
    // if the view is saved and not the source.
    click(w->blue_right_button);

    hooks.answer_next_dialog(folder.path("first.bmp"));
    click(w->save_button);
    hooks.answer_next_dialog(folder.path("second.ico"));
    click(w->save_button);
    EXPECT_EQ(hooks.proposed_names.back(), "exported.bmp");
    // The load dialog also records a name, so the two saves are entries 1 and 2.
    EXPECT_EQ(hooks.proposed_names.size(), 3u);  // the load, then two saves
    EXPECT_EQ(hooks.proposed_names[1], "exported.bmp");
    for (const char* name : {"first.bmp", "second.ico"}) {
        std::vector<std::uint8_t> bytes;
        QFile file(folder.path(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // A bitmap header holds its bits per pixel at byte 28, low byte first. The .ico file is
        // checked in the same way, as the chosen extension does not change the format written.
        EXPECT_EQ(file.read(30).at(28), 24) << name;
        // Reading goes by the extension, and an .ico name would give an empty picture. A copy
        // named second.ico.bmp lets the same bytes be read back as a bitmap.
        const QString as_bmp = folder.path(QString(name) + ".bmp");
        QFile::copy(folder.path(name), as_bmp);
        EXPECT_EQ(read_picture_file(as_bmp.toStdString()), w->view_picture()) << name;
    }

    click(w->clear_button);
    // Saving works with has_picture false too: the blank view is written like any other.
    hooks.answer_next_dialog(folder.path("blank.bmp"));
    click(w->save_button);
    EXPECT_EQ(read_picture_file(folder.path("blank.bmp").toStdString()), w->view_picture());

    hooks.answer_next_dialog(folder.path("nowhere/out.bmp"));
    click(w->save_button);
    // Exactly one report by now means that the three earlier saves raised none, as the list is not
    // cleared in this test.
    EXPECT_EQ(hooks.reports.size(), 1u);
    EXPECT_TRUE(hooks.reports[0].starts_with("Cannot create file")) << hooks.reports[0];
}

TEST_F(window_test, right_click_offers_load_and_save)
{
    test::window_under_test w;
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(200, 100), w->mapToGlobal(QPoint(200, 100)));
    // sendEvent returns only when the handler is done, so the menu must be shown without blocking.
    // A modal menu would hold the test here.
    QApplication::sendEvent(w->image_panel, &event);
    ASSERT_TRUE(w->zorv_menu->isVisible());
    ASSERT_EQ(w->zorv_menu->actions().size(), 2);
    EXPECT_EQ(w->zorv_menu->actions()[0]->text(), "Load");
    EXPECT_EQ(w->zorv_menu->actions()[1]->text(), "Save");

    const picture p = distinct_picture(12, 9);
    hooks.answer_next_dialog(folder.write_bmp("menu.bmp", p));
    // Clicks the item's own rectangle inside the menu, which covers the way from mouse to action.
    // Save is then triggered on its action directly.
    QTest::mouseClick(w->zorv_menu, Qt::LeftButton, {}, w->zorv_menu->actionGeometry(w->load_item).center());
    EXPECT_EQ(w->source_image, p);

    hooks.answer_next_dialog(folder.path("menu_saved.bmp"));
    w->save_item->trigger();
    EXPECT_EQ(hooks.proposed_names.back(), "exported.bmp");
    EXPECT_TRUE(QFile::exists(folder.path("menu_saved.bmp")));
}

TEST_F(window_test, never_smaller_than_at_creation_and_panels_follow_the_size)
{
    test::window_under_test w;
    w->resize(300, 200);
    EXPECT_EQ(w->size(), QSize(533, 463));
    w->resize(533, 700);
    EXPECT_EQ(w->size(), QSize(533, 700));
    EXPECT_TRUE(w->FormCanResize(533, 463));
    // The limits are inclusive: 533 by 463 is accepted, and one pixel less on either side is
    // refused.
    EXPECT_FALSE(w->FormCanResize(532, 463));
    EXPECT_FALSE(w->FormCanResize(533, 462));

    w->resize(800, 600);
    // The control panel keeps its height of 85 at the bottom edge, so in a window 600 high it
    // starts at 600 - 85 = 515, and the image panel takes the rest.
    EXPECT_EQ(w->control_panel->geometry(), QRect(0, 515, 800, 85));
    EXPECT_EQ(w->image_panel->geometry(), QRect(0, 0, 800, 515));
    // contentsRect() leaves out the panel's frame, so the picture never covers the border.
    EXPECT_EQ(w->main_image->geometry(), w->image_panel->contentsRect());
}

TEST_F(window_test, in_framing_mode_the_size_does_not_change_at_all)
{
    test::window_under_test w;
    load(*w, picture(40, 30));
    click(w->chain_images_green_button);
    ASSERT_TRUE(aligner->state().framing);
    // This size is well above the minimum, so the refusal comes from framing mode alone.
    EXPECT_FALSE(w->FormCanResize(900, 700));
    w->resize(900, 700);
    EXPECT_EQ(w->size(), QSize(533, 463));

    // Reset also ends framing, after which the very same resize goes through.
    click(w->reset_button);
    ASSERT_FALSE(aligner->state().framing);
    w->resize(900, 700);
    EXPECT_EQ(w->size(), QSize(900, 700));
}

TEST_F(window_test, a_nudge_past_32_bits_is_an_integer_overflow)
{
    test::window_under_test w;
    load(*w, distinct_picture(10, 8));
    // The largest 32-bit value is set directly, as clicking up to it is not practical. One more
    // step right cannot be represented, and the stored offset must remain at the maximum rather
    // than wrap to a negative number.
    w->channel_offset[red_x] = std::numeric_limits<std::int32_t>::max();
    click(w->red_right_button);
    EXPECT_EQ(hooks.reports, std::vector<std::string>{"Integer overflow."});
    EXPECT_EQ(w->channel_offset[red_x], std::numeric_limits<std::int32_t>::max());
}

TEST_F(window_test, a_large_picture_is_drawn_scaled_down_from_the_top_left)
{
    test::window_under_test w;
    load(*w, distinct_picture(1201, 301));
    const QRect view = w->main_image->rect();
    // The composed view is 1200 by 300, a ratio of 4. The width is filled and the height is a
    // quarter of it with the fraction cut off: 530 across would give 132.5, drawn as 132.
    EXPECT_EQ(w->main_image->drawn_size(), (size{view.width(), static_cast<int>(view.width() / (1200.0L / 300))}));
}

TEST_F(window_test, a_composition_past_column_2047_keeps_the_plain_copy)
{
    test::window_under_test w;
    // The composition is 2049 wide and so ends at column 2048, just past the limit. A picture 2049
    // wide would end at 2047 and pass, so 2050 is the narrowest that fails.
    const picture wide = distinct_picture(2050, 3);
    load(*w, wide, "wide.bmp");
    EXPECT_EQ(hooks.reports, std::vector<std::string>{"Range check error."});
    EXPECT_TRUE(w->has_picture);
    EXPECT_EQ(w->view_picture(), wide);
}

TEST_F(window_test, an_icon_gives_an_empty_picture)
{
    test::window_under_test w;
    // A real picture comes first, so the empty source and view below must result from the icon and
    // not from the starting state.
    load(*w, distinct_picture(10, 10));
    hooks.answer_next_dialog(folder.write_bytes("icon.ico", {0, 0, 1, 0}));
    click(w->load_button);
    EXPECT_TRUE(hooks.reports.empty());
    // has_picture can be true while the source has no pixels, so code that sees the flag set must
    // still cope with a size of zero.
    EXPECT_TRUE(w->has_picture);
    EXPECT_TRUE(w->source_image.empty());
    EXPECT_TRUE(w->view_picture().empty());
    click(w->red_left_button);  // still nothing to compose, and nothing goes wrong
    EXPECT_TRUE(hooks.reports.empty());
}

}  // namespace
}  // namespace zorv
