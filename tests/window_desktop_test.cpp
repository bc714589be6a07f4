// The window among the desktop's conventions: files dropped on it, the usual
// shortcuts, its icon.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QFile>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWindow>

#include "align/align.h"
#include "app/globals.h"
#include "app/view_control.h"
#include "platform/picture_file.h"
#include "test_support.h"

namespace zorv {
namespace {

using test::click;

class window_desktop_test : public test::window_fixture {
protected:
    // Drags `data` in from a file manager and lets it go at `at` (window
    // coordinates), through the window as the windowing system delivers it:
    // the widget under the pointer, or the first parent that takes drops.
    static bool drop_at(Tzorv_form& w, const QMimeData& data, QPoint at)
    {
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.windowHandle(), &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.windowHandle(), &drop);
        QApplication::processEvents();  // the file is loaded once the drop is answered
        return enter.isAccepted() && drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
    }
    static bool drop_files(Tzorv_form& w, const QStringList& paths, QPoint at)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& path : paths) urls.push_back(QUrl::fromLocalFile(path));
        data.setUrls(urls);
        return drop_at(w, data, at);
    }
    static QPoint middle_of(const QWidget* child) { return child->mapTo(child->window(), child->rect().center()); }

    // Ctrl and a letter, where the keyboard would send it.
    static void control_key(Tzorv_form& w, Qt::Key k)
    {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus != nullptr ? focus : &w, k, Qt::ControlModifier);
    }
};

TEST_F(window_desktop_test, a_dropped_file_loads_as_the_load_button_loads_it)
{
    std::mt19937 random(4);
    const picture first = test::shifted_channels(test::random_picture(60, 40, random), 2, 1, -1, 3);
    const QString first_path = folder.write_bmp("first.bmp", first);
    const QString second_path = folder.write_bmp("second.bmp", test::random_picture(30, 20, random));
    test::window_under_test w;

    // Several files: the first. On the view, then on the radius field, which
    // passes a file on rather than taking its name as text.
    EXPECT_TRUE(drop_files(*w, {first_path, second_path}, middle_of(w->main_image)));
    EXPECT_TRUE(w->has_picture);
    EXPECT_EQ(w->source_image, first);
    EXPECT_EQ(w->view_picture(), test::composed(first));

    const QString radius_text = w->radius_edit->text();
    EXPECT_TRUE(drop_files(*w, {second_path}, middle_of(w->radius_edit)));
    EXPECT_EQ(w->source_image.width(), 30);
    EXPECT_EQ(w->radius_edit->text(), radius_text);
    EXPECT_TRUE(hooks.reports.empty());

    // A damaged file gives the report the Load button gives, and changes nothing.
    const QString damaged = folder.write_bytes("damaged.bmp", {'B', 'M', 1, 2, 3});
    hooks.answer_next_dialog(damaged);
    click(w->load_button);
    ASSERT_EQ(hooks.reports.size(), 1u);
    const picture before = w->source_image;
    EXPECT_TRUE(drop_files(*w, {damaged}, middle_of(w->main_image)));
    ASSERT_EQ(hooks.reports.size(), 2u);
    EXPECT_EQ(hooks.reports[1], hooks.reports[0]);
    EXPECT_EQ(w->source_image, before);

    // Text, or a file elsewhere than on this machine, is not taken.
    QMimeData text;
    text.setText(first_path);
    EXPECT_FALSE(drop_at(*w, text, middle_of(w->main_image)));
    for (const char* elsewhere : {"https://example.org/picture.bmp", "file://otherhost/picture.bmp"}) {
        SCOPED_TRACE(elsewhere);
        QMimeData remote;
        remote.setUrls({QUrl(elsewhere)});
        EXPECT_FALSE(drop_at(*w, remote, middle_of(w->main_image)));
    }
    EXPECT_EQ(w->source_image, before);
    EXPECT_EQ(hooks.reports.size(), 2u);
}

TEST_F(window_desktop_test, ctrl_o_loads_ctrl_s_saves_and_ctrl_q_closes)
{
    std::mt19937 random(6);
    const picture source = test::random_picture(50, 30, random);
    const QString saved = folder.path("saved.bmp");
    {
        test::window_under_test w;
        hooks.answer_next_dialog(folder.write_bmp("source.bmp", source));
        control_key(*w, Qt::Key_O);
        EXPECT_EQ(w->source_image, source);

        // The radius field keeps its typing and passes the shortcuts on.
        w->radius_edit->setFocus();
        w->radius_edit->selectAll();
        QTest::keyClicks(w->radius_edit, "12");
        EXPECT_EQ(w->radius_edit->text(), "12");
        hooks.answer_next_dialog(saved);
        control_key(*w, Qt::Key_S);
        EXPECT_EQ(read_picture_file(saved.toStdString()), w->view_picture());

        control_key(*w, Qt::Key_Q);
        EXPECT_FALSE(w->isVisible());
    }
    EXPECT_TRUE(hooks.settings().contains("\nwindow=0\n"));
    EXPECT_TRUE(hooks.reports.empty());
}

// In framing mode the arrows and Enter keep their meaning; a shortcut's dialog,
// cancelled, leaves the frame where it is.
TEST_F(window_desktop_test, shortcuts_leave_the_frames_keys_alone)
{
    std::mt19937 random(8);
    test::window_under_test w;
    load(*w, test::random_picture(101, 101, random));
    click(w->chain_images_green_button);
    ASSERT_TRUE(aligner->state().framing);
    const std::int32_t left = aligner->state().frame_left;
    hooks.answer_next_dialog(std::nullopt);
    control_key(*w, Qt::Key_O);
    EXPECT_TRUE(aligner->state().framing);
    EXPECT_EQ(aligner->state().frame_left, left);
    test::send_key(*w, Qt::Key_Right);
    test::send_key(*w, Qt::Key_Right);
    EXPECT_EQ(aligner->state().move_dx, 2);
    EXPECT_EQ(aligner->state().frame_left, left + 2);
    test::send_key(*w, Qt::Key_Return);
    EXPECT_FALSE(aligner->state().framing);
    EXPECT_TRUE(hooks.reports.empty());
}

// Installed, the program finds its examples away from its own folder.
TEST_F(window_desktop_test, the_open_dialog_starts_where_the_examples_are_installed)
{
    const QTemporaryDir data;
    ASSERT_TRUE(QDir(data.path()).mkpath("zorvane/Example"));
    const QByteArray data_folders = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_DIRS", QFile::encodeName(data.path()));
    {
        test::window_under_test w;
        hooks.answer_next_dialog(std::nullopt);
        click(w->load_button);
    }
    qputenv("XDG_DATA_DIRS", data_folders);
    EXPECT_EQ(hooks.start_folders, std::vector<QString>{data.path() + "/zorvane/Example"});
}

TEST_F(window_desktop_test, the_window_has_the_programs_icon_in_every_size)
{
    test::window_under_test w;
    const QIcon icon = w->windowIcon();
    ASSERT_FALSE(icon.isNull());
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(icon.pixmap(QSize(size, size), 1.0).size(), QSize(size, size));
    }
}

}  // namespace
}  // namespace zorv
