// Framing mode, accepting a frame and the pattern radius, driven through the
// real window offscreen.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <random>

#include "align/align.h"
#include "app/arrow_pictures.h"
#include "app/globals.h"
#include "app/up_down_control.h"
#include "platform/ini_text.h"
#include "test_support.h"
#include "workspace/compose.h"

namespace zorv {
namespace {

using test::click;
using test::composed;

// A grey picture of random texture whose red content is then moved (rx, ry)
// and blue content (bx, by): red at (x + rx, y + ry) holds the grey at (x, y).
picture shifted_grey(int width, int height, int rx, int ry, int bx, int by)
{
    // The fixed seed gives the same texture for the same size, so the expected offsets hold on
    // every run.
    std::mt19937 random(9);
    return test::shifted_channels(test::random_picture(width, height, random), rx, ry, bx, by);
}

// A Qt widget whose minimum and maximum sizes are equal cannot be resized. The tests use this to
// see whether framing mode holds the window's size.
bool fixed_size(const QWidget& w) { return w.minimumSize() == w.maximumSize(); }

class window_align_test : public test::window_fixture {
protected:
    // Reads the text in the settings, not the radius in use, because the two can differ: a stored
    // 5 is used as 8. A missing key gives "none", which no number equals.
    [[nodiscard]] std::string stored_radius() const
    {
        return ini_value(hooks.settings().toStdString(), "main", "radius").value_or("none");
    }
};

TEST_F(window_align_test, accepting_a_frame_on_green_puts_red_and_blue_back_in_register)
{
    // Red is moved by (3, -2) and blue by (-4, 5), so the offsets that undo this are (-3, 2) and
    // (4, -5). Green is the reference and stays at zero.
    const picture source = shifted_grey(200, 150, 3, -2, -4, 5);
    test::window_under_test w;
    load(*w, source);
    click(w->chain_images_green_button);
    ASSERT_TRUE(aligner->state().framing);
    click(w->accept_frame_button);

    EXPECT_FALSE(aligner->state().framing);
    EXPECT_FALSE(w->accept_frame_button->isEnabled());
    EXPECT_FALSE(fixed_size(*w));
    channel_offsets expected{};
    expected[red_x] = -3, expected[red_y] = 2, expected[blue_x] = 4, expected[blue_y] = -5;
    const picture view = w->view_picture();
    EXPECT_EQ(view, composed(source, expected));
    // The comparison above relies on the composing code for both the offsets and the picture.
    // Counting grey pixels checks the register by itself: in a random texture, a channel one pixel
    // off would leave coloured ones.
    int grey = 0;
    for (int y = 0; y < view.height(); ++y)
        for (int x = 0; x < view.width(); ++x) {
            const bgr p = view.pixel(x, y);
            grey += p.blue == p.green && p.green == p.red;
        }
    EXPECT_EQ(grey, view.width() * view.height());
    EXPECT_TRUE(hooks.reports.empty());
}

TEST_F(window_align_test, a_frame_button_shows_its_channel_alone_and_pressed_again_brings_the_picture_back)
{
    const picture source = test::distinct_picture(100, 100);
    test::window_under_test w;
    click(w->chain_images_red_button);  // no picture: nothing
    EXPECT_FALSE(aligner->state().framing);

    load(*w, source);
    // Gives the offsets a value other than zero, so that the check for empty offsets further down
    // has something to prove.
    click(w->red_right_button);  // a nudge that framing mode's end drops
    click(w->chain_images_red_button);
    ASSERT_TRUE(aligner->state().framing);
    EXPECT_TRUE(w->accept_frame_button->isEnabled());
    EXPECT_TRUE(fixed_size(*w));
    EXPECT_EQ(aligner->state().reference_channel, channel::red);
    // The composed view was 98 x 99 (one nudge); red alone is shown 99 x 98,
    // view row r showing source row t(r/98 × 100).
    EXPECT_EQ(aligner->state().frame_left, 38);
    EXPECT_EQ(aligner->state().frame_top, 38);
    const picture view = w->view_picture();
    ASSERT_EQ(view.width(), 99);
    ASSERT_EQ(view.height(), 98);
    // Row 50 shows source row 51 because 50 / 98 × 100 is 51.02, cut to a whole number. Columns
    // keep their own number here: 98 / 99 × 100 is 98.99, cut to 98.
    for (const auto& [x, y, row] : {std::tuple{0, 0, 0}, std::tuple{50, 50, 51}, std::tuple{98, 97, 98}}) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        EXPECT_EQ(view.pixel(x, y), (bgr{0, 0, source.pixel(x, row).red}));
    }

    // Pressing another channel's button does not switch the reference. It only leaves the mode,
    // and a further press is needed to frame that channel.
    click(w->chain_images_green_button);  // any frame button ends framing mode
    EXPECT_FALSE(aligner->state().framing);
    EXPECT_FALSE(w->accept_frame_button->isEnabled());
    EXPECT_FALSE(fixed_size(*w));
    EXPECT_EQ(w->channel_offset, channel_offsets{});
    EXPECT_EQ(w->view_picture(), composed(source, {}));

    click(w->chain_images_blue_button);
    EXPECT_TRUE(aligner->state().framing);
    EXPECT_EQ(aligner->state().reference_channel, channel::blue);
    click(w->reset_button);
    EXPECT_FALSE(aligner->state().framing);
    click(w->accept_frame_button);  // disabled: nothing
    // Framing is started again so that Clear has a mode to end; after Reset it was already off.
    click(w->chain_images_green_button);
    click(w->clear_button);
    EXPECT_FALSE(aligner->state().framing);
    EXPECT_TRUE(hooks.reports.empty());
}

TEST_F(window_align_test, first_frames_sit_where_the_rules_put_them)
{
    struct frame_case {
        int source_width, source_height;
        std::int32_t left, top, right, bottom;
    };
    // The pictures are blank because the first frame depends on the size alone. At 100 x 100 the
    // frame runs from 38 to 58, which makes half_width 20 / 2 + 1 = 11.
    for (const auto& c : {frame_case{100, 100, 38, 38, 58, 58}, frame_case{532, 376, 210, 148, 318, 224},
                          frame_case{640, 480, 254, 190, 382, 286}}) {
        SCOPED_TRACE(c.source_width);
        test::window_under_test w;
        load(*w, picture(c.source_width, c.source_height));
        click(w->chain_images_green_button);
        EXPECT_EQ(aligner->state().frame_left, c.left);
        EXPECT_EQ(aligner->state().frame_top, c.top);
        EXPECT_EQ(aligner->state().frame_right, c.right);
        EXPECT_EQ(aligner->state().frame_bottom, c.bottom);
        EXPECT_EQ(aligner->state().half_width, (c.right - c.left) / 2 + 1);
        EXPECT_EQ(aligner->state().anchor_x, c.left);
        // The source edge is the view edge scaled up and cut to a whole number: 38 / 99 × 100 is
        // 38.38, so 38.
        EXPECT_EQ(aligner->state().source_left,
                  static_cast<int>(static_cast<long double>(c.left) / (c.source_width - 1) * c.source_width));
    }
}

TEST_F(window_align_test, a_frame_reaching_the_last_column_of_the_widest_picture_aligns_inside_it)
{
    test::window_under_test w;
    load(*w, shifted_grey(2049, 60, 1, 1, 0, 0));
    click(w->chain_images_green_button);
    ASSERT_TRUE(aligner->state().framing);
    aligner->draw_frame();
    aligner->set_frame_right(2048);
    aligner->map_frame_to_source();
    aligner->draw_frame();
    // By the scale checked in the test above, 2048 / 2048 × 2049 is 2049, while the columns end at
    // 2048. Accepting must therefore cut the frame to the picture before it reads pixels.
    ASSERT_GE(aligner->state().source_right, 2049);  // past the last column
    click(w->accept_frame_button);
    EXPECT_TRUE(hooks.reports.empty());
    EXPECT_FALSE(aligner->state().framing);
    channel_offsets expected{};
    expected[red_x] = -1, expected[red_y] = -1;
    EXPECT_EQ(w->channel_offset, expected);
}

TEST_F(window_align_test, odd_pictures_fail_cleanly_or_align_what_is_left)
{
    {
        SCOPED_TRACE("an empty picture: the frame cannot be mapped");
        test::window_under_test w;
        hooks.answer_next_dialog(folder.write_bytes("empty.ico", {0, 0, 1, 0}));
        click(w->load_button);
        // The load counts as a picture, so the frame button does not stop at its test for one and
        // the report comes from the mapping. The mode must then be left off, with nothing to
        // accept.
        ASSERT_TRUE(w->has_picture);
        click(w->chain_images_green_button);
        EXPECT_EQ(hooks.reports, std::vector<std::string>{"Invalid floating point operation."});
        EXPECT_FALSE(aligner->state().framing);
        EXPECT_FALSE(w->accept_frame_button->isEnabled());
    }
    {
        SCOPED_TRACE("a 10 x 10 picture: nothing lies far enough inside to search");
        // The hooks outlive each block's window, so an earlier report would otherwise be counted
        // here.
        hooks.reports.clear();
        test::window_under_test w;
        load(*w, shifted_grey(10, 10, 1, 0, 0, 0));
        click(w->chain_images_green_button);
        click(w->accept_frame_button);
        EXPECT_EQ(hooks.reports, std::vector<std::string>{with_full_stop(frame_too_close_text(8))});
        // This failure comes at accepting, not at framing, so the mode stays on and the user can
        // still move the frame or leave it.
        EXPECT_TRUE(aligner->state().framing);
        EXPECT_TRUE(w->accept_frame_button->isEnabled());
    }
    {
        SCOPED_TRACE("a smaller picture loaded in framing mode: the old frame is cut to it");
        hooks.reports.clear();
        test::window_under_test w;
        load(*w, shifted_grey(400, 300, 2, 0, 0, 0));
        click(w->chain_images_green_button);
        // The shifts differ from those of the first picture. A red y of 1 and a blue y of -3 can
        // only be found if the search reads the new one.
        load(*w, shifted_grey(200, 150, 2, -1, 0, 3));
        EXPECT_TRUE(aligner->state().framing);
        click(w->accept_frame_button);
        EXPECT_FALSE(aligner->state().framing);
        EXPECT_TRUE(hooks.reports.empty());
        channel_offsets expected{};
        expected[red_x] = -2, expected[red_y] = 1, expected[blue_y] = -3;
        EXPECT_EQ(w->channel_offset, expected);
    }
}

QColor background(const QLineEdit* edit) { return edit->palette().color(QPalette::Base); }

// Types over the field's text, as a user who selects it first.
void type(QLineEdit* edit, const QString& text)
{
    // The text goes in as key presses, not through setText, so the field handles it as it would a
    // user's typing.
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

TEST_F(window_align_test, radius_is_read_at_start_and_written_at_exit)
{
    struct stored_case {
        const char* stored;
        std::int32_t radius;
    };
    // A missing or unreadable value gives 8, a lower one is raised to 8 and one above 16 bits is
    // held at 32767. A value between, such as 20, is kept.
    for (const auto& c : {stored_case{"", 8}, stored_case{"radius=3\n", 8}, stored_case{"radius=20\n", 20},
                          stored_case{"radius=99999\n", 32767}, stored_case{"radius=x\n", 8}}) {
        SCOPED_TRACE(c.stored);
        hooks.write_settings(QString("[main]\n") + c.stored);
        {
            test::window_under_test w;
            EXPECT_EQ(aligner->state().radius, c.radius);
            EXPECT_EQ(w->radius_edit->text(), QString::number(c.radius));
            EXPECT_EQ(background(w->radius_edit), Qt::white);
            EXPECT_FALSE(w->radius_dirty);
        }
        EXPECT_EQ(stored_radius(), std::to_string(c.radius));
    }
    {
        // Enter takes a radius below 8 as typed. The lower limit is applied when the settings are
        // read and when an alignment runs, not here.
        test::window_under_test w;
        type(w->radius_edit, "5");
        QTest::keyClick(w->radius_edit, Qt::Key_Return);
    }
    EXPECT_EQ(stored_radius(), "5");  // written as it stands, read back as 8
    test::window_under_test w;
    EXPECT_EQ(aligner->state().radius, 8);
    EXPECT_TRUE(hooks.reports.empty());
}

TEST_F(window_align_test, typed_radius_takes_effect_with_enter_or_ok_and_alignment_raises_it_to_8)
{
    test::window_under_test w;
    type(w->radius_edit, "5");
    // Red marks text that has not taken effect: the aligner keeps 8 until Enter or OK.
    EXPECT_EQ(background(w->radius_edit), Qt::red);
    EXPECT_EQ(w->radius_edit->palette().color(QPalette::Text), Qt::white);
    EXPECT_TRUE(w->radius_dirty);
    EXPECT_EQ(aligner->state().radius, 8);
    QTest::keyClick(w->radius_edit, Qt::Key_Return);
    EXPECT_EQ(aligner->state().radius, 5);
    EXPECT_EQ(background(w->radius_edit), Qt::white);

    load(*w, shifted_grey(120, 90, 2, 1, 0, 0));
    click(w->chain_images_green_button);
    click(w->accept_frame_button);
    EXPECT_EQ(aligner->state().radius, 8);
    EXPECT_EQ(w->radius_edit->text(), "8");
    // Red was moved 2 to the right, so it ends 2 to the left of green.
    EXPECT_EQ(w->channel_offset[red_x] - w->channel_offset[green_x], -2);

    type(w->radius_edit, "abc");
    click(w->radius_ok_buttonn);
    // Text that is no number becomes -1 without a report, and the field shows that value.
    EXPECT_EQ(aligner->state().radius, -1);
    EXPECT_EQ(w->radius_edit->text(), "-1");
    EXPECT_FALSE(w->radius_dirty);
    click(w->radius_ok_buttonn);  // nothing typed since: nothing
    EXPECT_EQ(aligner->state().radius, -1);
    EXPECT_TRUE(hooks.reports.empty());
}

TEST_F(window_align_test, arrows_step_the_radius_at_once_without_a_lower_limit)
{
    test::window_under_test w;
    click(w->radius_spin->down_button);
    EXPECT_EQ(aligner->state().radius, 7);
    EXPECT_EQ(w->radius_edit->text(), "7");
    EXPECT_EQ(background(w->radius_edit), Qt::white);
    click(w->radius_spin->up_button);
    click(w->radius_spin->up_button);
    EXPECT_EQ(aligner->state().radius, 9);
    // From -9999 the first click gives -10000 and the second changes nothing, so the arrows pass
    // well below 8 but do stop there.
    aligner->set_radius(-9999);
    click(w->radius_spin->down_button);
    click(w->radius_spin->down_button);
    EXPECT_EQ(aligner->state().radius, -10000);
}

TEST_F(window_align_test, a_radius_beyond_16_bits_is_reported_and_the_arrows_wait_for_a_good_one)
{
    test::window_under_test w;
    type(w->radius_edit, "40000");
    QTest::keyClick(w->radius_edit, Qt::Key_Return);
    EXPECT_EQ(hooks.reports, std::vector<std::string>{"Range check error."});
    // The aligner takes the number before the controls fail on it, which leaves the two apart:
    // 40000 in use, the arrows still at 8 and the field still marked as not taken.
    EXPECT_EQ(aligner->state().radius, 40000);
    EXPECT_TRUE(w->radius_dirty);
    EXPECT_EQ(background(w->radius_edit), Qt::red);
    EXPECT_EQ(w->radius_spin->position(), 8);
    click(w->radius_spin->up_button);
    EXPECT_EQ(aligner->state().radius, 40000);  // ignored while the controls are being set

    // A radius that fits sets the controls fully, and the arrows answer again: 12 steps to 13. The
    // report count stays at one.
    type(w->radius_edit, "12");
    QTest::keyClick(w->radius_edit, Qt::Key_Return);
    click(w->radius_spin->up_button);
    EXPECT_EQ(aligner->state().radius, 13);
    EXPECT_EQ(hooks.reports.size(), 1u);
}

}  // namespace
}  // namespace zorv
