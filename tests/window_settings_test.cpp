// The window's settings between runs, on two offscreen monitors: the primary
// at 0, 0, 1920 x 1080 and a second at 1920, 0, 1280 x 1024.

#include <gtest/gtest.h>

#include <QFile>

#include <QGuiApplication>
#include <QScreen>

#include "app/globals.h"
#include "app/settings.h"
#include "platform/ini_text.h"
#include "test_support.h"

namespace zorv {
namespace {

// Checks how stored settings place the window at start and what is written back when a run ends. A
// test prepares the settings text through the hooks, passes a lambda to the run helper to inspect
// the live window, then reads the text again. That second read belongs after the helper returns,
// because the window is gone by then and its settings are written. The expected coordinates hold
// only for the two-monitor layout, so every test on this fixture is skipped on any other number of
// screens.
class window_settings_test : public testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::screens().size() != 2) GTEST_SKIP() << "needs the two-monitor offscreen platform";
    }

    // One run of the program: the window is created, looked at, and closed.
    template <class Look>
    void run(const Look& look)
    {
        // Lives only for this call: it is destroyed on return, so a second call starts from what
        // the first one stored.
        test::window_under_test w;
        look(*w);
    }

    // Outlives every window made by run, so settings and reports can still be read after the
    // window is destroyed.
    test::hooks hooks;
};

// Cuts the last character whatever it is, so the argument must end in a separator, as
// program_folder does here.
QString without_trailing_slash(QString folder)
{
    folder.chop(1);
    return folder;
}

TEST_F(window_settings_test, first_run_centres_the_window_and_writes_all_nine_keys_in_order)
{
    run([](Tzorv_form& w) {
        // Centred on the primary, halves dropped: (1920 - 533) / 2 gives 693 and (1080 - 463) / 2
        // gives 308.
        EXPECT_EQ(w.geometry(), QRect(693, 308, 533, 463));
        EXPECT_EQ(w.windowState(), Qt::WindowNoState);
    });
    const QString folder = without_trailing_slash(program_folder);
    EXPECT_EQ(hooks.settings(), "[main]\nload_path=" + folder + "\nsave_path=" + folder +
                                    "\nmonitor=0\nheight=463\nwidth=533\nleft=693\ntop=308\nwindow=0\nradius=8\n");
    EXPECT_TRUE(hooks.reports.empty());
}

struct stored_case {
    const char* name;
    const char* keys;
    // The normal geometry, which a minimised or maximised window must keep as well.
    QRect geometry;
    Qt::WindowStates state = Qt::WindowNoState;
};

class stored_settings : public window_settings_test, public testing::WithParamInterface<stored_case> {};

TEST_P(stored_settings, place_the_window_as_stored)
{
    const stored_case& c = GetParam();
    hooks.write_settings(QString("[main]\n") + c.keys);
    run([&](Tzorv_form& w) {
        EXPECT_EQ(w.windowState(), c.state);
        // A minimised or maximised window may have other current bounds, so for those only
        // normalGeometry is compared.
        if (c.state == Qt::WindowNoState) {
            EXPECT_EQ(w.geometry(), c.geometry);
        }
        EXPECT_EQ(w.normalGeometry(), c.geometry);
    });
    EXPECT_TRUE(hooks.reports.empty());
}

// Each bad value falls back by itself: width=12ab gives 533 while height=500 is kept. An oversized
// window is cut to 3200 x 1080, the two widths added and the taller height. With an unknown
// monitor, left=3000 becomes 1387, which is 1920 - 533, the last place where the window fits on
// the primary.
const stored_case stored_cases[] = {
    {"window_0_is_normal", "window=0\nleft=10\ntop=20\n", {10, 20, 533, 463}},
    {"window_1_is_minimised", "window=1\nleft=10\ntop=20\n", {10, 20, 533, 463}, Qt::WindowMinimized},
    {"window_7_is_maximised", "window=7\nleft=10\ntop=20\n", {10, 20, 533, 463}, Qt::WindowMaximized},
    {"window_minus_1_is_maximised", "window=-1\nleft=10\ntop=20\n", {10, 20, 533, 463}, Qt::WindowMaximized},
    {"size_below_the_design_size_is_refused", "height=100\nwidth=532\nleft=0\ntop=0\n", {0, 0, 533, 463}},
    {"hexadecimal_height", "height=0x300\nwidth=800\nleft=0\ntop=0\n", {0, 0, 800, 768}},
    {"width_that_is_no_integer", "width=12ab\nheight=500\nleft=0\ntop=0\n", {0, 0, 533, 500}},
    {"size_beyond_the_desktop_is_cut_to_it", "height=2000000000\nwidth=99999\n", {0, 0, 3200, 1080}},
    {"second_monitor_default_lands_on_its_left_edge", "monitor=1\n", {1920, 280, 533, 463}},
    {"far_left_lands_on_the_monitors_left_edge", "monitor=1\nleft=-5000\ntop=100\n", {1920, 100, 533, 463}},
    {"unknown_monitor_moves_the_stored_place_onto_the_primary", "monitor=5\nleft=3000\ntop=50\n", {1387, 50, 533, 463}},
    {"negative_monitor_uses_the_primary", "monitor=-3\n", {693, 308, 533, 463}},
};

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(cases, stored_settings, testing::ValuesIn(stored_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Exactly one separator goes, slash or backslash, so a doubled one leaves one behind. Quotes come
// off first: '/quoted/' ends as /quoted.
TEST_F(window_settings_test, paths_lose_one_trailing_separator)
{
    // clang-format off
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\pictures\\", "C:\\pictures"}, {"C:\\pictures\\\\", "C:\\pictures\\"}, {"", ""},
        {"\\", ""}, {"/home/pictures/", "/home/pictures"}, {"'/quoted/'", "/quoted"},
    };
    // clang-format on
    for (const auto& [stored, kept] : cases) {
        SCOPED_TRACE(stored);
        hooks.write_settings(QString("[main]\nload_path=") + stored + "\nsave_path=" + stored + "\n");
        const std::string expected = kept;  // clang 14 lets no lambda capture a structured binding
        run([&](Tzorv_form&) { EXPECT_EQ(load_path, expected); });
        EXPECT_TRUE(hooks.settings().startsWith(QString("[main]\nload_path=") + kept + "\nsave_path=" + kept + "\n"))
            << hooks.settings().toStdString();
    }
}

// Path texts are carried through byte for byte: a folder name that is not
// UTF-8 comes back as it was stored, run after run.
TEST_F(window_settings_test, paths_that_are_not_utf8_survive_unchanged)
{
    const QByteArray stored = "[main]\nload_path=/home/caf\xE9\nsave_path=/tmp/\xFF\xFE\n";
    {
        // Written as raw bytes, since a QString would replace the ones that are not UTF-8. The
        // block closes the file before the window reads it.
        QFile file(hooks.settings_path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(stored);
    }
    // The second run reads what the first one wrote, so a change made by either reading or writing
    // would show.
    for (int i = 0; i < 2; ++i) run([](Tzorv_form&) { EXPECT_EQ(load_path, "/home/caf\xE9"); });
    QFile file(hooks.settings_path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith(stored));
}

// Section and key names match in any case: Height under [MAIN] is used and keeps its spelling and
// place. The width in [Other] is not taken, so 533 is written. Missing keys are added at the end
// of the section, before its blank line.
TEST_F(window_settings_test, other_sections_keys_and_comments_survive_the_write)
{
    hooks.write_settings("; mine\n[Other]\nwidth=1\n\n[MAIN]\nHeight=500\ncolour=blue\n\n[last]\nx=y\n");
    run([](Tzorv_form& w) {
        // Desktop coordinates: 2000 lies past the primary's 1920 columns, so monitor=1 is written.
        w.move(2000, 100);
        w.close();  // as the user closes it: the window is hidden, then destroyed
    });
    EXPECT_EQ(hooks.settings(), "; mine\n[Other]\nwidth=1\n\n[MAIN]\nHeight=500\ncolour=blue\nload_path=" +
                                    without_trailing_slash(program_folder) +
                                    "\nsave_path=" + without_trailing_slash(program_folder) +
                                    "\nmonitor=1\nwidth=533\nleft=2000\ntop=100\nwindow=0\nradius=8\n\n[last]\nx=y\n");
}

TEST_F(window_settings_test, a_maximised_window_is_written_with_its_maximised_bounds)
{
    hooks.write_settings("[main]\nwindow=2\nmonitor=1\n");
    QRect maximised;
    run([&](Tzorv_form& w) {
        // Read before closing, while the window still has its maximised bounds.
        maximised = w.geometry();
        w.close();
    });
    const std::string text = hooks.settings().toStdString();
    const std::pair<const char*, int> expected[] = {
        {"window", 2},           {"height", maximised.height()}, {"width", maximised.width()},
        {"left", maximised.x()}, {"top", maximised.y()},
    };
    for (const auto& [key, value] : expected) EXPECT_EQ(ini_value(text, "main", key), std::to_string(value)) << key;
    // Without this, the test would also pass if the window had stayed at its design size.
    EXPECT_NE(maximised.size(), QSize(533, 463));
}

TEST_F(window_settings_test, a_settings_file_that_cannot_be_written_is_reported_and_the_program_ends)
{
    QDir().mkpath(hooks.settings_path());  // a folder where the file should be
    run([](Tzorv_form&) {});
    ASSERT_EQ(hooks.reports.size(), 1u);
    EXPECT_EQ(hooks.reports[0], "Unable to write to " + hooks.settings_path().toStdString() + ".");
    // The failed write must not stop the rest of the shutdown, which leaves aligner null.
    EXPECT_EQ(aligner, nullptr);
}

TEST(settings_place, beside_the_program_unless_its_folder_is_not_writable)
{
    set_settings_folder({});
    // Swaps in a writable folder and keeps the old one. This global and the environment variable
    // outlast the test, so both are put back at the end.
    const QString kept_folder = std::exchange(program_folder, QDir::tempPath() + '/');
    const QByteArray kept_config = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/tmp/config-of-the-user");

    // The checks are EXPECT, not ASSERT, so a failure still reaches the restoring code below.
    EXPECT_EQ(settings_file_path(), QDir::tempPath() + "/zorv.ini");
    program_folder = "/no/such/folder/";
    EXPECT_EQ(settings_file_path(), "/tmp/config-of-the-user/zorvane/zorv.ini");

    // A null value means the variable was not set, which differs from set but empty, so it is
    // removed again.
    if (kept_config.isNull()) {
        qunsetenv("XDG_CONFIG_HOME");
    } else {
        qputenv("XDG_CONFIG_HOME", kept_config);
    }
    program_folder = kept_folder;
}

}  // namespace
}  // namespace zorv
