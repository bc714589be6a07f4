// Aligning on a frame taken to the picture's edges and past them, with real
// pointer drags and keys: a picture in register stays in register, a shifted
// one is put back exactly, or the alignment is refused with a message.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <random>

#include "align/align.h"
#include "app/globals.h"
#include "app/view_control.h"
#include "test_support.h"

namespace zorv {
namespace {

using test::click;

class frame_driver {
public:
    explicit frame_driver(Tzorv_form& w) : w_(w) {}

    [[nodiscard]] int view_width() const { return w_.view_picture().width(); }
    [[nodiscard]] int view_height() const { return w_.view_picture().height(); }
    [[nodiscard]] int middle_x() const { return (aligner->state().frame_left + aligner->state().frame_right) / 2; }
    [[nodiscard]] int middle_y() const { return (aligner->state().frame_top + aligner->state().frame_bottom) / 2; }

    // Grabs the edge under `from` (the pointer comes from the view's corner),
    // drags it to `to` and lets it go.
    void drag(QPoint from, QPoint to) const
    {
        test::point_at(w_, QPoint(0, 0));
        test::point_at(w_, from);
        test::press_at(w_, from);
        test::point_at(w_, to);
        test::press_at(w_, to);
    }
    void drag_left_to(int x) const { drag({aligner->state().frame_left - 2, middle_y()}, {x, middle_y()}); }
    void drag_right_to(int x) const { drag({aligner->state().frame_right + 2, middle_y()}, {x, middle_y()}); }
    void drag_top_to(int y) const { drag({middle_x(), aligner->state().frame_top - 2}, {middle_x(), y}); }
    void drag_bottom_to(int y) const { drag({middle_x(), aligner->state().frame_bottom + 2}, {middle_x(), y}); }
    void grab_right() const
    {
        const QPoint at(aligner->state().frame_right + 2, middle_y());
        test::point_at(w_, QPoint(0, 0));
        test::point_at(w_, at);
        test::press_at(w_, at);
    }

    // Keys go to the view, which has the focus in framing mode.
    void keys(Qt::Key k, int times) const
    {
        for (int i = 0; i < times; ++i) test::send_key(w_, k);
    }

private:
    Tzorv_form& w_;
};

struct edge_case {
    const char* name;
    std::function<void(const frame_driver&)> place;
    bool refused = false;
};

// A grey random texture whose red and blue contents are moved (rx, ry), (bx, by).
picture grey_texture(int rx, int ry, int bx, int by)
{
    std::mt19937 random(11);
    return test::shifted_channels(test::random_picture(200, 150, random), rx, ry, bx, by);
}

TEST(window_edge_align_test, frames_at_and_past_the_edges_align_exactly_or_are_refused)
{
    // The whole-frame keys stop once half the frame would leave the view;
    // from an edge dragged to the view's border they take the frame past it.
    const edge_case cases[] = {
        {"frame moved left as far as the keys go", [](const frame_driver& d) { d.keys(Qt::Key_Left, 200); }},
        {"left edge dragged to 0", [](const frame_driver& d) { d.drag_left_to(0); }},
        {"left edge dragged to 0, then the frame moved past it",
         [](const frame_driver& d) {
             d.drag_left_to(0);
             d.keys(Qt::Key_Left, 200);
         }},
        {"right edge dragged to the last column", [](const frame_driver& d) { d.drag_right_to(d.view_width() - 1); }},
        {"right edge stepped outward by a key to the last column",
         [](const frame_driver& d) {
             d.drag_right_to(d.view_width() - 3);
             d.grab_right();
             d.keys(Qt::Key_Right, 1);
         }},
        {"right edge dragged to the last column, then the frame moved past it",
         [](const frame_driver& d) {
             d.drag_right_to(d.view_width() - 1);
             d.keys(Qt::Key_Right, 200);
         }},
        {"top edge dragged to 0, then the frame moved past it",
         [](const frame_driver& d) {
             d.drag_top_to(0);
             d.keys(Qt::Key_Up, 200);
         }},
        {"bottom edge dragged to the last row", [](const frame_driver& d) { d.drag_bottom_to(d.view_height() - 1); }},
        {"bottom and right edges dragged to the last row and column, then the frame moved past both",
         [](const frame_driver& d) {
             d.drag_bottom_to(d.view_height() - 1);
             d.drag_right_to(d.view_width() - 1);
             d.keys(Qt::Key_Down, 200);
             d.keys(Qt::Key_Right, 200);
         }},
        {"a narrow frame at the left edge",
         [](const frame_driver& d) {
             d.drag_left_to(0);
             d.drag_right_to(10);
         },
         true},
        {"a low frame at the bottom edge, moved past it",
         [](const frame_driver& d) {
             d.drag_bottom_to(d.view_height() - 1);
             d.drag_top_to(aligner->state().frame_bottom - 9);
             d.keys(Qt::Key_Down, 200);
         },
         true},
    };
    channel_offsets shifted_offsets{};
    shifted_offsets[red_x] = -3, shifted_offsets[red_y] = 2, shifted_offsets[blue_x] = 4, shifted_offsets[blue_y] = -5;
    const struct {
        const char* name;
        picture source;
        channel_offsets expected;
    } pictures[] = {{"in register", grey_texture(0, 0, 0, 0), {}},
                    {"red and blue moved", grey_texture(3, -2, -4, 5), shifted_offsets}};

    for (const auto& p : pictures)
        for (const edge_case& c : cases) {
            SCOPED_TRACE(testing::Message() << p.name << ": " << c.name);
            test::hooks hooks;
            test::picture_folder folder;
            test::window_under_test w;
            hooks.answer_next_dialog(folder.write_bmp("colour.bmp", p.source));
            click(w->load_button);
            click(w->chain_images_green_button);
            ASSERT_EQ(w->main_image->drawn_size(), (size{w->view_picture().width(), w->view_picture().height()}));
            c.place(frame_driver(*w));
            click(w->accept_frame_button);
            if (c.refused) {
                EXPECT_EQ(hooks.reports, std::vector<std::string>{with_full_stop(frame_too_close_text(8))});
                EXPECT_TRUE(aligner->state().framing);
                EXPECT_TRUE(w->accept_frame_button->isEnabled());
                EXPECT_EQ(w->channel_offset, channel_offsets{});
            } else {
                EXPECT_TRUE(hooks.reports.empty());
                EXPECT_FALSE(aligner->state().framing);
                EXPECT_EQ(w->channel_offset, p.expected);
            }
        }
}

}  // namespace
}  // namespace zorv
