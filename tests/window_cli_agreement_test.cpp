// The window and zorvane-align on the same picture, frame and radius: the
// same six offsets and the same composed picture, for every reference.

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QToolButton>
#include <random>

#include "align/align.h"
#include "app/globals.h"
#include "test_support.h"

namespace zorv {
namespace {

using test::click;

// Stripes four pixels apart under a little texture: many offsets score
// alike, so ties must fall the same way in both.
picture striped(int width, int height)
{
    std::mt19937 random(4);
    picture p(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The largest value is 150 + 30 + 2 = 182, so the cast to a byte loses nothing. The 0
            // to 2 of noise keeps repeats four pixels apart close in score but seldom equal
            // throughout.
            const auto v = static_cast<std::uint8_t>((x % 4) * 50 + (y % 4 == 0 ? 30 : 0) + random() % 3);
            p.set_pixel(x, y, {v, v, v});
        }
    return test::shifted_channels(p, 2, -1, -3, 2);
}

picture textured(int width, int height)
{
    // Between red and blue the shift is 11 both ways, more than the default radius of 8. With
    // either as reference the true match is out of reach, and the two programs must still agree on
    // what they pick instead.
    std::mt19937 random(12);
    return test::shifted_channels(test::random_picture(width, height, random), 6, -4, -5, 7);
}

// Runs the program to its end and returns its JSON. The checks are EXPECT because ASSERT cannot be
// used in a function that returns a value; after a failed run the object is empty and its offsets
// read as zeros.
QJsonObject cli_report(const QStringList& args)
{
    QProcess p;
    // With an empty input the program cannot wait for the test's own.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(ZORVANE_ALIGN, args);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

class window_cli_agreement_test : public test::window_fixture {};

TEST_F(window_cli_agreement_test, the_command_line_finds_and_composes_what_the_window_does)
{
    const struct {
        const char* name;
        picture source;
    } pictures[] = {{"textured.bmp", textured(220, 170)}, {"striped.bmp", striped(200, 150)}};
    test::window_under_test w;
    for (const auto& [name, source] : pictures)
        for (QToolButton* button :
             {w->chain_images_green_button, w->chain_images_red_button, w->chain_images_blue_button}) {
            const char* reference = button == w->chain_images_red_button     ? "r"
                                    : button == w->chain_images_green_button ? "g"
                                                                             : "b";
            SCOPED_TRACE(std::string(name) + " reference " + reference);
            load(*w, source, name);
            click(button);
            ASSERT_TRUE(aligner->state().framing);
            // Frame and radius are read before accepting, which ends framing mode and can raise
            // the radius. The frame is taken in source pixels, as the command line gets the
            // picture and not the view.
            const rect frame = aligner->state().source();
            const int radius = aligner->state().radius;
            click(w->accept_frame_button);
            ASSERT_TRUE(hooks.reports.empty());
            const channel_offsets window = w->channel_offset;

            const QString output = folder.path("cli.bmp");
            const QJsonObject report = cli_report(
                {"--method", "window", "--json", "--reference", reference, "--radius", QString::number(radius),
                 "--frame",
                 QString("%1,%2,%3,%4").arg(frame.left).arg(frame.top).arg(frame.width()).arg(frame.height()),
                 folder.path(name), "-o", output});
            const QJsonObject offsets = report["offsets"].toObject();
            const channel_offsets cli{offsets["red"][0].toInt(),   offsets["red"][1].toInt(),
                                      offsets["green"][0].toInt(), offsets["green"][1].toInt(),
                                      offsets["blue"][0].toInt(),  offsets["blue"][1].toInt()};
            // The window's result is the measure here, not the shift built into the picture, so
            // ties and matches out of reach are compared as well.
            EXPECT_EQ(cli, window);

            const picture expected = test::composed(source, window);
            // Converting gives three bytes a pixel in the order red, green, blue, whatever the
            // file holds. The comparison below turns them round for bgr.
            const QImage written = QImage(output).convertToFormat(QImage::Format_RGB888);
            // The sizes must match before the loops, which would otherwise read outside the
            // written image.
            ASSERT_EQ(written.width(), expected.width());
            ASSERT_EQ(written.height(), expected.height());
            for (int y = 0; y < expected.height(); ++y)
                for (int x = 0; x < expected.width(); ++x) {
                    // Each row is fetched by itself because QImage pads its lines to a multiple of
                    // four bytes.
                    const std::uint8_t* got = written.constScanLine(y) + 3 * x;
                    ASSERT_EQ((bgr{got[2], got[1], got[0]}), expected.pixel(x, y)) << x << "," << y;
                }
        }
}

}  // namespace
}  // namespace zorv
