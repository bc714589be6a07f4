// Editing the frame in framing mode with real pointer events and keys, driven
// through the real window offscreen.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <random>

#include "align/align.h"
#include "align/frame.h"
#include "app/globals.h"
#include "app/view_control.h"
#include "test_support.h"
#include "workspace/view_fit.h"

namespace zorv {
namespace {

using test::click;

using frame_edges = rect;

using test::point_at;
using test::press_at;
using test::send_key;

frame_edges current_frame() { return aligner->state().frame(); }

class window_frame_editing_test : public test::window_fixture {
protected:
    // A picture composed into a 100 x 100 view, in framing mode on green: the
    // frame runs from 40 to 60 both ways.
    void SetUp() override
    {
        std::mt19937 random(5);
        source = test::random_picture(101, 101, random);
        load(*w, source);
        ASSERT_EQ(w->view_picture().width(), 100);
        ASSERT_EQ(w->view_picture().height(), 100);
        click(w->chain_images_green_button);
        ASSERT_TRUE(aligner->state().framing);
        ASSERT_EQ(current_frame(), (frame_edges{40, 40, 60, 60}));
    }

    void TearDown() override { EXPECT_TRUE(hooks.reports.empty()); }

    void point_at(int x, int y)
    {
        pointer = {x, y};
        test::point_at(*w, pointer);
    }
    // A press and release where the pointer is.
    void press(Qt::MouseButton button = Qt::LeftButton) const { test::press_at(*w, pointer, button); }
    void press_at(int x, int y, Qt::MouseButton button = Qt::LeftButton)
    {
        point_at(x, y);
        press(button);
    }
    void key(Qt::Key k) const { send_key(*w, k); }

    // Grabs the edge at (x, y), coming from elsewhere: the edge under the
    // pointer is found as the pointer moves.
    void grab(int x, int y)
    {
        point_at(0, 0);
        press_at(x, y);
    }

    static void expect_mapped(const frame_edges& f)
    {
        EXPECT_EQ(aligner->state().source(), map_to_source(f, {100, 100}, {101, 101}));
    }

    // Green alone with the outline of `frame`: what the view shows in framing mode.
    [[nodiscard]] picture green_with_outline(const frame_edges& f) const
    {
        picture view = w->view_picture();
        render_channel(source, view, {0, 255, 0});
        draw_focus_rect(view, {f.left, f.top, f.right, f.bottom});
        return view;
    }

    test::window_under_test w;
    picture source;
    QPoint pointer;
};

TEST_F(window_frame_editing_test, the_pointer_shape_shows_the_edge_within_reach)
{
    const struct {
        int x, y;
        edge_set hover;
        Qt::CursorShape shape;
    } moves[] = {
        {33, 50, 1, Qt::SizeHorCursor},  // 7 left of the left edge
        {32, 50, 0, Qt::ArrowCursor},    // 8 away
        {67, 50, 4, Qt::SizeHorCursor},  // 7 right of the right edge
        {50, 47, 2, Qt::SizeVerCursor},  // 7 below the top
        {50, 53, 8, Qt::SizeVerCursor},  // 7 above the bottom
        {50, 50, 0, Qt::ArrowCursor},    // inside, away from every edge
        {45, 45, 1, Qt::SizeHorCursor},  // near left and top: left wins
        {55, 45, 4, Qt::SizeHorCursor},  // near right and top: right wins
        {40, 40, 4, Qt::SizeHorCursor},  // on a corner: neither test runs
        {33, 50, 1, Qt::SizeHorCursor},  //
        {33, 70, 1, Qt::SizeHorCursor},  // below the frame: left or right stays under
        {50, 70, 1, Qt::SizeHorCursor},  // the pointer until it is back beside the frame
        {50, 50, 0, Qt::ArrowCursor},    //
        {50, 33, 2, Qt::SizeVerCursor},  // 7 above the top
        {50, 70, 0, Qt::ArrowCursor},    // below the frame, within its columns
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(testing::Message() << m.x << "," << m.y);
        point_at(m.x, m.y);
        EXPECT_EQ(aligner->state().hover_edge, m.hover);
        EXPECT_EQ(w->main_image->cursor().shape(), m.shape);
    }
    EXPECT_EQ(current_frame(), (frame_edges{40, 40, 60, 60}));
    EXPECT_FALSE(aligner->state().dragging);
}

TEST_F(window_frame_editing_test, a_grabbed_edge_follows_the_pointer_within_the_view_and_the_tolerance)
{
    const struct {
        const char* edge;
        QPoint grab_at;
        std::vector<int> moves;  // along the edge's axis, the other coordinate at 50
        std::vector<frame_edges> frames;
        // clang-format off
    } drags[] = {
        {"left", {35, 50}, {30, 29, -1, 55, 51}, {{30, 40, 60, 60}, {28, 40, 60, 60}, {28, 40, 60, 60}, {28, 40, 60, 60}, {50, 40, 60, 60}}},
        {"right", {65, 50}, {99, 100, 48, 49}, {{40, 40, 100, 60}, {40, 40, 100, 60}, {40, 40, 100, 60}, {40, 40, 50, 60}}},
        {"top", {50, 35}, {0, -1, 52, 51}, {{40, 0, 60, 60}, {40, 0, 60, 60}, {40, 0, 60, 60}, {40, 50, 60, 60}}},
        {"bottom", {50, 65}, {99, 100, 48, 49}, {{40, 40, 60, 100}, {40, 40, 60, 100}, {40, 40, 60, 100}, {40, 40, 60, 50}}},
    };
    // clang-format on
    for (const auto& d : drags) {
        SCOPED_TRACE(d.edge);
        click(w->chain_images_green_button);  // a fresh frame: cancel, then start again
        click(w->chain_images_green_button);
        ASSERT_EQ(current_frame(), (frame_edges{40, 40, 60, 60}));
        grab(d.grab_at.x(), d.grab_at.y());
        ASSERT_TRUE(aligner->state().dragging);
        const bool horizontal = d.grab_at.y() == 50;
        for (std::size_t i = 0; i < d.moves.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "to " << d.moves[i]);
            horizontal ? point_at(d.moves[i], 50) : point_at(50, d.moves[i]);
            const frame_edges f = d.frames[i];
            EXPECT_EQ(current_frame(), f);
            // The anchors follow, and the frame is mapped into the source.
            EXPECT_EQ(aligner->state().anchor_left, f.left);
            EXPECT_EQ(aligner->state().anchor_bottom, f.bottom);
            expect_mapped(f);
        }
        EXPECT_EQ(w->view_picture(), green_with_outline(d.frames.back()));
        press();  // lets go
        EXPECT_FALSE(aligner->state().dragging);
        EXPECT_EQ(aligner->state().hover_edge, 0);
    }
}

TEST_F(window_frame_editing_test, every_press_toggles_drag_mode_whatever_is_under_the_pointer)
{
    press_at(50, 50, Qt::MiddleButton);  // nothing under the pointer: drag mode, nothing grabbed
    EXPECT_TRUE(aligner->state().dragging);
    EXPECT_EQ(aligner->state().drag_edges, 0);
    point_at(35, 50);
    EXPECT_EQ(aligner->state().hover_edge, 1);
    press_at(35, 50);  // over an edge, but this press ends drag mode
    EXPECT_FALSE(aligner->state().dragging);
    EXPECT_EQ(aligner->state().hover_edge, 0);
    point_at(30, 50);
    EXPECT_EQ(current_frame(), (frame_edges{40, 40, 60, 60}));

    press_at(35, 50);
    EXPECT_TRUE(aligner->state().dragging);
    EXPECT_EQ(aligner->state().drag_edges, 1);
    press();
    EXPECT_FALSE(aligner->state().dragging);
    EXPECT_EQ(aligner->state().drag_edges, 1);  // kept, but nothing is grabbed out of drag mode
    point_at(30, 50);
    EXPECT_EQ(current_frame(), (frame_edges{40, 40, 60, 60}));
}

TEST_F(window_frame_editing_test, the_first_key_with_an_edge_grabbed_steps_it_and_locks_the_keys)
{
    const struct {
        QPoint grab_at;
        Qt::Key key;
        frame_edges frame;
        // clang-format off
    } steps[] = {
        {{35, 50}, Qt::Key_Left, {38, 40, 60, 60}},   // outward by two
        {{35, 50}, Qt::Key_Right, {40, 40, 60, 60}},  // inward: the parity rule undoes it
        {{65, 50}, Qt::Key_Right, {40, 40, 62, 60}},
        {{65, 50}, Qt::Key_Left, {40, 40, 60, 60}},
        {{50, 35}, Qt::Key_Up, {40, 38, 60, 60}},
        {{50, 65}, Qt::Key_Down, {40, 40, 60, 62}},
        {{50, 65}, Qt::Key_Left, {40, 40, 60, 60}},  // not a key of this edge
        {{35, 50}, Qt::Key_A, {40, 40, 60, 60}},
        {{35, 50}, Qt::Key_Return, {40, 40, 60, 60}},  // does not accept
    };
    // clang-format on
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << s.grab_at.x() << "," << s.grab_at.y() << " key " << s.key);
        click(w->chain_images_green_button);  // cancelling enables the keys again
        click(w->chain_images_green_button);
        ASSERT_TRUE(aligner->state().keys_enabled);
        grab(s.grab_at.x(), s.grab_at.y());
        key(s.key);
        EXPECT_EQ(current_frame(), s.frame);
        EXPECT_FALSE(aligner->state().keys_enabled);
        EXPECT_TRUE(aligner->state().framing);
        expect_mapped(s.frame);
        EXPECT_EQ(w->view_picture(), green_with_outline(s.frame));

        key(s.key);  // locked, in edge mode and out of it
        press();
        key(Qt::Key_Right);
        key(Qt::Key_Return);
        EXPECT_EQ(current_frame(), s.frame);
        EXPECT_TRUE(aligner->state().framing);
    }
}

TEST_F(window_frame_editing_test, arrows_move_the_whole_frame_while_half_of_it_stays_on_the_view)
{
    const frame_edges after_rights[] = {{40, 40, 62, 60}, {42, 40, 62, 60}, {42, 40, 64, 60}, {44, 40, 64, 60}};
    for (const frame_edges& f : after_rights) {
        key(Qt::Key_Right);
        EXPECT_EQ(current_frame(), f);
        expect_mapped(f);  // after every move
    }
    EXPECT_EQ(w->view_picture(), green_with_outline(after_rights[3]));
    for (int i = 4; i < 30; ++i) key(Qt::Key_Right);
    EXPECT_EQ(aligner->state().move_dx, 25);
    EXPECT_EQ(current_frame(), (frame_edges{64, 40, 86, 60}));
    EXPECT_EQ(aligner->state().anchor_left, 40);  // the anchors stay

    click(w->chain_images_green_button);
    click(w->chain_images_green_button);
    for (int i = 0; i < 30; ++i) key(Qt::Key_Left);
    EXPECT_EQ(aligner->state().move_dx, -26);
    EXPECT_EQ(current_frame(), (frame_edges{14, 40, 34, 60}));
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(current_frame(), (frame_edges{14, 42, 34, 62}));
    for (int i = 0; i < 40; ++i) key(Qt::Key_Up);
    EXPECT_EQ(aligner->state().move_dy, -26);
    key(Qt::Key_Space);  // not a key of the frame
    EXPECT_EQ(current_frame(), (frame_edges{14, 14, 34, 34}));
    EXPECT_EQ(w->view_picture(), green_with_outline({14, 14, 34, 34}));
    EXPECT_TRUE(aligner->state().keys_enabled);
}

TEST_F(window_frame_editing_test, after_a_drag_the_arrows_move_the_frame_from_where_the_drag_left_it)
{
    grab(35, 50);
    point_at(30, 50);
    press();
    ASSERT_EQ(current_frame(), (frame_edges{30, 40, 60, 60}));
    key(Qt::Key_Right);
    EXPECT_EQ(current_frame(), (frame_edges{30, 40, 62, 60}));
    key(Qt::Key_Right);
    EXPECT_EQ(current_frame(), (frame_edges{32, 40, 62, 60}));
}

TEST_F(window_frame_editing_test, keys_sent_to_a_focused_button_or_the_radius_field_stay_there)
{
    EXPECT_EQ(w->focusWidget(), w->main_image);  // framing mode gave the view the focus
    w->load_button->setFocus();
    key(Qt::Key_Return);
    key(Qt::Key_Right);
    EXPECT_TRUE(aligner->state().framing);
    EXPECT_EQ(current_frame(), (frame_edges{40, 40, 60, 60}));

    w->radius_edit->setFocus();
    key(Qt::Key_Left);
    key(Qt::Key_Return);
    EXPECT_TRUE(aligner->state().framing);
    EXPECT_EQ(current_frame(), (frame_edges{40, 40, 60, 60}));

    press_at(50, 50);  // a press on the view brings the keys back to the frame
    EXPECT_EQ(w->focusWidget(), w->main_image);
    press();
    key(Qt::Key_Right);
    EXPECT_EQ(current_frame(), (frame_edges{40, 40, 62, 60}));
}

TEST_F(window_frame_editing_test, out_of_framing_mode_pointer_and_keys_change_nothing)
{
    click(w->chain_images_green_button);
    ASSERT_FALSE(aligner->state().framing);
    const picture before = w->view_picture();
    w->main_image->setFocus();
    point_at(35, 50);
    press_at(35, 50);
    point_at(30, 50);
    key(Qt::Key_Right);
    key(Qt::Key_Return);
    EXPECT_EQ(aligner->state().hover_edge, 0);
    EXPECT_FALSE(aligner->state().dragging);
    EXPECT_EQ(aligner->state().move_dx, 0);
    EXPECT_EQ(current_frame(), (frame_edges{40, 40, 60, 60}));
    EXPECT_EQ(w->main_image->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(w->view_picture(), before);
}

// A grey texture whose red content is moved (3, -2) and blue (-4, 5): aligned
// on green, the view holds grey pixels only, and no outline.
class window_enter_test : public test::window_fixture {
protected:
    void SetUp() override
    {
        std::mt19937 random(9);
        source = test::shifted_channels(test::random_picture(200, 150, random), 3, -2, -4, 5);
        load(*w, source);
        expected[red_x] = -3, expected[red_y] = 2, expected[blue_x] = 4, expected[blue_y] = -5;
    }

    void key(Qt::Key k) const { send_key(*w, k); }

    // Where the search starts for the frame as it stands, far from the
    // picture's edges: the corner of the frame mapped into the source.
    static zorv::point start_of_search() { return aligner->state().source().corner(); }

    void expect_aligned() const
    {
        EXPECT_FALSE(aligner->state().framing);
        EXPECT_EQ(w->channel_offset, expected);
        EXPECT_EQ(w->view_picture(), test::composed(source, expected));
        EXPECT_TRUE(hooks.reports.empty());
    }

    test::window_under_test w;
    picture source;
    channel_offsets expected{};
};

TEST_F(window_enter_test, enter_aligns_on_the_frame_where_the_keys_moved_it)
{
    click(w->chain_images_green_button);
    for (Qt::Key k : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Down}) key(k);
    ASSERT_NE(aligner->state().frame_left, aligner->state().anchor_x);
    const zorv::point moved = start_of_search();
    key(Qt::Key_Enter);  // the keypad's Enter works as well
    expect_aligned();
    EXPECT_EQ(aligner->state().best_offset[index_of(channel::green)].x,
              moved.x);  // the search started at the moved corner
    EXPECT_EQ(aligner->state().best_offset[index_of(channel::green)].y, moved.y);
    EXPECT_FALSE(w->accept_frame_button->isEnabled());
}

TEST_F(window_enter_test, a_picture_in_register_stays_in_register_wherever_the_frame_is_moved)
{
    std::mt19937 random(3);
    const picture registered = test::shifted_channels(test::random_picture(200, 150, random), 0, 0, 0, 0);
    load(*w, registered, "registered.bmp");
    const std::vector<Qt::Key> moves[] = {
        {},
        {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Down},
        {Qt::Key_Left},
        {Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Left, Qt::Key_Left, Qt::Key_Left},
    };
    for (const auto& keys : moves) {
        SCOPED_TRACE(keys.size());
        click(w->chain_images_red_button);
        for (Qt::Key k : keys) key(k);
        key(Qt::Key_Return);
        EXPECT_FALSE(aligner->state().framing);
        EXPECT_EQ(w->channel_offset, channel_offsets{});
    }
    EXPECT_EQ(w->view_picture(), test::composed(registered));
}

TEST_F(window_enter_test, the_accept_button_aligns_on_the_moved_frame_too)
{
    click(w->chain_images_green_button);
    for (Qt::Key k : {Qt::Key_Left, Qt::Key_Up, Qt::Key_Up}) key(k);
    const zorv::point moved = start_of_search();
    click(w->accept_frame_button);
    expect_aligned();
    EXPECT_EQ(aligner->state().best_offset[index_of(channel::green)].x, moved.x);
    EXPECT_EQ(aligner->state().best_offset[index_of(channel::green)].y, moved.y);
}

TEST_F(window_enter_test, enter_after_a_drag_aligns_on_the_dragged_frame)
{
    click(w->chain_images_green_button);
    const QPoint left_edge(aligner->state().frame_left - 3, 75);
    point_at(*w, left_edge);
    press_at(*w, left_edge);
    point_at(*w, left_edge - QPoint(20, 0));
    press_at(*w, left_edge - QPoint(20, 0));
    ASSERT_LT(aligner->state().frame_left, 80);
    const zorv::point dragged = start_of_search();
    key(Qt::Key_Return);
    expect_aligned();
    EXPECT_EQ(aligner->state().best_offset[index_of(channel::green)].x, dragged.x);
    EXPECT_EQ(aligner->state().best_offset[index_of(channel::green)].y, dragged.y);
}

class window_scaled_view_test : public test::window_fixture {};

TEST_F(window_scaled_view_test, pointer_positions_on_a_scaled_down_view_are_picture_pixels)
{
    test::window_under_test w;
    load(*w, test::distinct_picture(1200, 900), "big.bmp");
    click(w->chain_images_green_button);
    const int view_width = w->view_picture().width(), view_height = w->view_picture().height();
    const size drawn = w->main_image->drawn_size();
    ASSERT_LT(drawn.width, view_width / 2);  // drawn at less than half its size

    // The control position just right of the left edge, and the frame's middle row.
    const int left = aligner->state().frame_left, right = aligner->state().frame_right;
    const int edge_x = (left * drawn.width + view_width - 1) / view_width;
    const int middle_y = (aligner->state().frame_top + aligner->state().frame_bottom) / 2 * drawn.height / view_height;
    point_at(*w, {edge_x, middle_y});
    EXPECT_EQ(aligner->state().hover_edge, 1);
    press_at(*w, {edge_x, middle_y});
    point_at(*w, {100, middle_y});
    EXPECT_EQ(aligner->state().frame_left, corrected_near_edge(picture_position(100, view_width, drawn.width), right));
    EXPECT_TRUE(hooks.reports.empty());
}

// On a view drawn at less than half its size the outline inverted into the
// picture is lost in the scaling: the view paints it over the drawing, and an
// edge is reached from 8 screen pixels away, not 8 picture pixels.
TEST_F(window_scaled_view_test, a_reduced_view_shows_the_frame_and_reaches_its_edges_in_screen_pixels)
{
    test::window_under_test w;
    picture grey(1200, 900);
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x) grey.set_pixel(x, y, {128, 128, 128});
    load(*w, grey, "big.bmp");
    click(w->chain_images_green_button);
    const int view_width = w->view_picture().width(), view_height = w->view_picture().height();
    const size drawn = w->main_image->drawn_size();
    ASSERT_LT(drawn.width, view_width / 2);

    const int left = drawn_position(aligner->state().frame_left, view_width, drawn.width);
    const int right = drawn_position(aligner->state().frame_right, view_width, drawn.width);
    const int top = drawn_position(aligner->state().frame_top, view_height, drawn.height);
    const QImage shown = w->main_image->grab().toImage();
    int white = 0, black = 0;
    for (int x = left; x < right; ++x) {
        const QRgb p = shown.pixel(x, top);
        white += p == qRgb(255, 255, 255);
        black += p == qRgb(0, 0, 0);
    }
    EXPECT_EQ(white + black, right - left);  // every pixel of the top side, dotted
    EXPECT_GT(black, (right - left) / 3);
    EXPECT_GT(white, (right - left) / 3);

    const int middle_y = (top + drawn_position(aligner->state().frame_bottom, view_height, drawn.height)) / 2;
    point_at(*w, {left - 7, middle_y});
    EXPECT_EQ(aligner->state().hover_edge, 1);
    EXPECT_EQ(w->main_image->cursor().shape(), Qt::SizeHorCursor);
    point_at(*w, {left - 9, middle_y});
    EXPECT_EQ(aligner->state().hover_edge, 0);
    point_at(*w, {right + 6, middle_y});
    EXPECT_EQ(aligner->state().hover_edge, 4);

    click(w->accept_frame_button);
    EXPECT_FALSE(w->main_image->frame_outline());  // gone with framing mode
    EXPECT_TRUE(hooks.reports.empty());
}

// With an edge grabbed, an icon loaded in framing mode leaves a view without
// pixels: pointer moves and keys over it report nothing, and aligning on it is
// refused once.
class window_empty_view_test : public test::window_fixture {};

TEST_F(window_empty_view_test, an_empty_view_in_framing_mode_raises_no_storm_of_errors)
{
    test::window_under_test w;
    std::mt19937 random(2);
    load(*w, test::random_picture(101, 101, random));
    click(w->chain_images_green_button);
    point_at(*w, {0, 0});
    point_at(*w, {aligner->state().frame_left - 2, 50});
    press_at(*w, {aligner->state().frame_left - 2, 50});
    ASSERT_EQ(aligner->state().drag_edges, 1);
    hooks.answer_next_dialog(folder.write_bytes("empty.ico", {0, 0, 1, 0}));
    click(w->load_button);
    ASSERT_TRUE(w->view_picture().empty());
    for (int x = 0; x < 30; ++x) point_at(*w, {x, 10 + x});
    send_key(*w, Qt::Key_Left);
    EXPECT_TRUE(hooks.reports.empty());
    click(w->accept_frame_button);
    EXPECT_EQ(hooks.reports.size(), 1u);
    EXPECT_TRUE(aligner->state().framing);
}

}  // namespace
}  // namespace zorv
