// zorvane-align run as users run it: planted plates in PNG, 16-bit TIFF and
// JPEG found exactly, 16-bit output kept, given offsets composed as the window
// composes, a batch going on past a broken file, usage errors, and nothing an
// input holds ever replaced. Reports are read with a real JSON parser.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <cmath>
#include <fstream>
#include <random>

#include "planes/channel_planes.h"
#include "cli_support.h"
#include "kernel_support.h"
#include "platform/bmp_file.h"
#include "workspace/compose.h"

namespace zorv {
namespace {

// Gives each test a folder of its own and the helpers that put input pictures into it. GoogleTest
// builds a new fixture for every test, so the same file name can serve in several of them. The
// save helpers return the full path, ready to be an argument of align.
class cli_test : public ::testing::Test {
protected:
    // A 16-bit grey map (P5, maxval 65535): Qt writes only 8 bits.
    QString save_pgm16(const QImage& grey16, const char* name) const
    {
        QByteArray bytes = QString("P5\n%1 %2\n65535\n").arg(grey16.width()).arg(grey16.height()).toLatin1();
        for (int y = 0; y < grey16.height(); ++y)
            for (int x = 0; x < grey16.width(); ++x) {
                const std::uint16_t v = reinterpret_cast<const std::uint16_t*>(grey16.constScanLine(y))[x];
                // PGM stores samples above 8 bits with the high byte first, whatever the machine's
                // own order: 0x1234 is written as 0x12, 0x34.
                bytes.append(char(v >> 8)).append(char(v & 0xFF));
            }
        QFile f(file(name));
        // The comparison with the full length also catches a short write. Leaving the method
        // closes f and flushes it, so the file is complete before the program is started on it.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        return file(name);
    }
    test::temporary_folder folder;
    // Only joins the path and creates nothing, so it also serves for outputs, for files meant to
    // be missing and for names below a subfolder such as "out/first.png".
    [[nodiscard]] QString file(const char* name) const
    {
        return QString::fromStdString((folder.path() / name).string());
    }
    QString save(const QImage& image, const char* name, const char* format, int quality = -1) const
    {
        EXPECT_TRUE(image.save(file(name), format, quality));
        return file(name);
    }
};

TEST_F(cli_test, planted_plates_are_found_exactly_in_every_format)
{
    // Both shifts stay within the default search radius of 9 that the report is checked for below.
    // The reported offsets are the moves that undo them, so red planted at (5, -3) has to come
    // back as (-5, 3).
    const planted p{5, -3, -7, 4};
    const size frame{240, 180};
    const struct {
        const char* name;
        const char* format;
        bool sixteen;
        int quality;
    } cases[] = {{"plate.png", "PNG", false, -1},
                 {"plate.tif", "TIFF", true, -1},
                 {"plate.jpg", "JPEG", false, 92},
                 {"plate.pgm", "PGM", true, -1}};
    for (const auto& c : cases) {
        const QString input = QByteArray(c.format) == "PGM"
                                  ? save_pgm16(plate(frame, p, true), c.name)
                                  : save(plate(frame, p, c.sixteen), c.name, c.format, c.quality);
        // The window method has to be asked for: without --method the report names "register", as
        // the next test shows, and its keys differ.
        const finished run = align({"--plate", "--method", "window", "--json", input});
        ASSERT_EQ(run.status, 0) << c.name << run.err.toStdString();
        ASSERT_EQ(lines_of(run.out).size(), 1) << c.name;
        const QJsonObject report = json_of(lines_of(run.out)[0]);
        EXPECT_EQ(offset_in(report, "red"), (point{-p.rx, -p.ry})) << c.name;
        EXPECT_EQ(offset_in(report, "blue"), (point{-p.bx, -p.by})) << c.name;
        EXPECT_EQ(offset_in(report, "green"), (point{0, 0})) << c.name;
        EXPECT_EQ(report["input"].toString(), input);
        EXPECT_TRUE(report["output"].isNull());
        EXPECT_EQ(report["reference"].toString(), "green");
        EXPECT_EQ(report["radius"].toInt(), 9);  // 5 % of 180
        // The default frame is a fifth of each side, centred, given as x, y, width, height: 240 /
        // 5 = 48 and (240 - 48) / 2 = 96 across, 180 / 5 = 36 and (180 - 36) / 2 = 72 down.
        EXPECT_EQ(report["frame"].toArray(), (QJsonArray{96, 72, 48, 36}));
        EXPECT_EQ(report["size"].toArray(), (QJsonArray{240, 180}));
        const QJsonObject confidence = report["confidence"].toObject();
        // Green is the reference and is not searched for, so it has no entry. QJsonObject returns
        // its keys sorted, which is why blue comes before red.
        EXPECT_EQ(confidence.keys(), (QStringList{"blue", "red"}));
        for (const QString& channel : confidence.keys()) {
            const QJsonObject k = confidence[channel].toObject();
            EXPECT_GT(k["correlation"].toDouble(), 0.9) << c.name;
            EXPECT_GT(k["margin"].toDouble(), 0.02) << c.name << run.out.toStdString();
            // Compared as a JSON value and not through toBool(), which would turn a missing key
            // into false and let the check pass.
            EXPECT_EQ(k["on_border"], QJsonValue(false)) << c.name;
        }
    }
}

// The plate engine's report: its keys, the sign and units of offsets and
// transforms, and whole-pixel shifts that copy samples as they are.
TEST_F(cli_test, the_plate_engine_reports_its_model_transforms_and_residual)
{
    const planted p{5, -3, -7, 4};
    const QString input = save(plate({240, 180}, p, true), "plate.tif", "TIFF");
    const finished run = align({"--plate", "--json", input});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QJsonObject report = json_of(run.out);
    // The expected list must stay in alphabetical order, because QJsonObject sorts its keys; a key
    // added to the report belongs at its sorted place here.
    EXPECT_EQ(report.keys(), (QStringList{"crop", "input", "method", "model", "offsets", "output", "reference",
                                          "residual", "size", "suspect", "tiles", "transform", "why"}));
    EXPECT_EQ(report["method"].toString(), "register");
    EXPECT_EQ(report["model"].toString(), "translation");
    EXPECT_FALSE(report["suspect"].toBool()) << run.out.toStdString();
    // Offsets as the window's: red's content lies 5 right and 3 up, so red is moved 5 left and 3 down.
    EXPECT_EQ(offset_in(report, "red"), (point{-p.rx, -p.ry}));
    EXPECT_EQ(offset_in(report, "blue"), (point{-p.bx, -p.by}));
    // The transform maps output pixels to the channel's: red is read 5 right and 3 up of the output pixel.
    const QJsonArray crop = report["crop"].toArray();
    // The last column of the matrix holds the translation. It counts from the output's corner,
    // which lies at the crop's corner in green's frame, so the crop is subtracted first: with a
    // crop starting at x = 7, the entry for red would be near 12, and 12 - 7 gives the planted 5.
    const QJsonArray red = report["transform"].toObject()["red"].toObject()["matrix"].toArray();
    EXPECT_NEAR(red[0].toArray()[2].toDouble() - crop[0].toInt(), p.rx, 0.1);
    EXPECT_NEAR(red[1].toArray()[2].toDouble() - crop[1].toInt(), p.ry, 0.1);
    EXPECT_LT(report["residual"].toObject()["p95"].toDouble(), 0.25);

    // With --integer each output sample must equal a plate sample exactly, which interpolation
    // between pixels would not give. That allows the strict comparison below instead of a
    // tolerance.
    const finished whole = align({"--plate", "--json", "--integer", input, "-o", file("whole.tif")});
    ASSERT_EQ(whole.status, 0) << whole.err.toStdString();
    const QJsonArray at = json_of(whole.out)["crop"].toArray();
    const QImage source(input), out(file("whole.tif"));
    const QImage rgb = out.convertToFormat(QImage::Format_RGBX64);
    ASSERT_EQ(rgb.width(), at[2].toInt());
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            // RGBX64 holds four 16-bit values a pixel, hence the step of 4: red at 0, green at 1,
            // blue at 2.
            const auto* px = reinterpret_cast<const std::uint16_t*>(rgb.constScanLine(y)) + 4 * x;
            // Green is the second frame of the plate and starts at row 180; red is the third and
            // starts at row 360. Output pixel (0, 0) is thus green's sample at the crop's corner,
            // and red's sample 5 columns right of it and 3 rows up.
            const auto* green = reinterpret_cast<const std::uint16_t*>(source.constScanLine(180 + at[1].toInt() + y));
            const auto* red =
                reinterpret_cast<const std::uint16_t*>(source.constScanLine(360 + at[1].toInt() + y + p.ry));
            ASSERT_EQ(px[1], green[at[0].toInt() + x]) << x << "," << y;
            ASSERT_EQ(px[0], red[at[0].toInt() + x + p.rx]) << x << "," << y;
        }
}

TEST_F(cli_test, sixteen_bit_plates_give_sixteen_bit_output_composed_at_full_depth)
{
    const planted p{2, 3, -4, -1};
    // The plate has 3 * 800 + 2 = 2402 rows of 1100 two-byte samples, 5,284,400 bytes against the
    // 4,194,304 of 4 MiB. A smaller frame could fall below that size and leave the case untested.
    const QImage image = plate({1100, 800}, p, true);  // over 4 MiB: decoded and composed in large memory
    const QString input = save(image, "deep.tif", "TIFF");
    for (const char* name : {"out.tif", "out.png"}) {
        const finished run = align({"--plate", "--method", "window", "--json", input, "-o", file(name)});
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        ASSERT_EQ(offset_in(json_of(run.out), "red"), (point{-p.rx, -p.ry}));
        ASSERT_EQ(offset_in(json_of(run.out), "blue"), (point{-p.bx, -p.by}));
        const QImage out(file(name));
        // QImage has no 48-bit format, so a colour picture with 16 bits a channel loads with 64
        // bits a pixel; output reduced to 8 bits would show a smaller depth.
        ASSERT_EQ(out.depth(), 64) << name;  // 16 bits a channel

        // The expected picture is made in this process from the same plate, cut by hand, so the
        // comparison covers the program's decoding, cutting, composing and writing together.
        channel_planes frames;
        frames.bits = 16;
        // The frames are stacked blue, green, red from the top, so frame k starts at row k * 800.
        // Another order here would still build a picture, but with its channels exchanged.
        const channel order[3] = {channel::blue, channel::green, channel::red};
        for (int k = 0; k < 3; ++k) {
            sample_plane& plane = frames.planes[order[k]];
            plane = sample_plane({1100, 800});
            // Copied row by row because QImage may pad its scan lines; one copy of the whole frame
            // would rely on rows lying end to end.
            for (int y = 0; y < 800; ++y)
                std::copy_n(reinterpret_cast<const std::uint16_t*>(image.constScanLine(k * 800 + y)), 1100,
                            plane.row(y));
        }
        // The six numbers are x and y for red, green and blue in turn, the order --offsets takes
        // as well. They are the planted shifts negated, as the report gives them.
        const composed_planes expected = compose_view(frames, shifts_of({-p.rx, -p.ry, 0, 0, -p.bx, -p.by}));
        ASSERT_EQ(out.width(), expected.dims().width);
        ASSERT_EQ(out.height(), expected.dims().height);
        const QImage rgb = out.convertToFormat(QImage::Format_RGBX64);
        for (int y = 0; y < rgb.height(); ++y)
            for (int x = 0; x < rgb.width(); ++x) {
                const auto* px = reinterpret_cast<const std::uint16_t*>(rgb.constScanLine(y)) + 4 * x;
                ASSERT_EQ(px[0], expected.row(channel::red, y)[x]) << name << " " << x << "," << y;
                ASSERT_EQ(px[1], expected.row(channel::green, y)[x]);
                ASSERT_EQ(px[2], expected.row(channel::blue, y)[x]);
            }
    }
}

TEST_F(cli_test, given_offsets_are_composed_as_the_window_composes_into_a_24_bit_bmp)
{
    const picture source = test::distinct_picture(61, 47);
    const std::vector<std::uint8_t> bmp = encode_bmp24(source);
    const QString input = file("source.bmp");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the program reads it.
    std::ofstream(input.toStdString(), std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), bmp.size());

    const finished run = align({"--offsets", "3,-2,0,1,-4,5", input, "-o", file("out.bmp"), "--json"});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QJsonObject report = json_of(lines_of(run.out)[0]);
    // With the offsets given there is no search, and so no confidence to report.
    EXPECT_FALSE(report.contains("confidence"));
    EXPECT_EQ(offset_in(report, "red"), (point{3, -2}));

    // The same six numbers as on the command line. Green has a shift of its own here, (0, 1), so a
    // composition that held green still would differ from the expected picture.
    channel_offsets offsets{3, -2, 0, 1, -4, 5};
    picture expected;
    compose(source, offsets, expected);
    QFile written(file("out.bmp"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.read(30).at(28), 24);  // bits per pixel
    const QImage out = QImage(file("out.bmp")).convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(out.width(), expected.width());
    ASSERT_EQ(out.height(), expected.height());
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const bgr e = expected.pixel(x, y);
            // RGB888 stores red first, while bgr starts with blue, so the three bytes are taken in
            // reverse for the comparison.
            const std::uint8_t* got = out.constScanLine(y) + 3 * x;
            ASSERT_EQ((bgr{got[2], got[1], got[0]}), e) << x << "," << y;
        }
}

// The photograph upscaled four times is smooth: the window's score (a
// covariance) peaks a pixel or two beside the shift, which the report flags
// and --refine corrects by climbing to the correlation's peak.
TEST_F(cli_test, smooth_scans_are_flagged_and_refined_to_the_correlation_peak)
{
    const QImage photo = QImage(ZORV_SOURCE_DIR "/Example/green.bmp").convertToFormat(QImage::Format_Grayscale16);
    const QImage scene =
        photo.scaled(4 * photo.width(), 4 * photo.height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Leaves a margin of 40 pixels on every side, more than the largest planted shift of 31, so
    // the rows and columns read below stay inside the scene. For blue, dx = -31 reads up to column
    // width - 1 + 31 + 40 = width + 70, and the scene has width + 80.
    const int width = scene.width() - 80, height = scene.height() - 80;
    const planted p{23, -17, -31, 26};
    QImage image(width, 3 * height, QImage::Format_Grayscale16);
    // Gain and level are in 16-bit units here and leave room at the top: the brightest green is
    // 1500 + 0.8 * 65535 = 53928, so the cast to 16 bits cannot overflow.
    const struct {
        int dx, dy;
        double gain, level;
    } frames[3] = {{p.bx, p.by, 0.55, 4000}, {0, 0, 0.8, 1500}, {p.rx, p.ry, 0.45, 9000}};
    for (int k = 0; k < 3; ++k)
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<std::uint16_t*>(image.scanLine(k * height + y));
            const auto* from = reinterpret_cast<const std::uint16_t*>(scene.constScanLine(y - frames[k].dy + 40));
            for (int x = 0; x < width; ++x)
                row[x] = static_cast<std::uint16_t>(frames[k].level + frames[k].gain * from[x - frames[k].dx + 40]);
        }
    const QString input = save(image, "smooth.tif", "TIFF");

    // The radius has to exceed the largest planted shift, 31, or the right answer would lie
    // outside the search.
    const finished plain = align({"--plate", "--method", "window", "--json", "--radius", "40", input});
    ASSERT_EQ(plain.status, 0) << plain.err.toStdString();
    const QJsonObject confidence = json_of(plain.out)["confidence"].toObject();
    // Even without --refine the report's "peak" names the true shift; only the offsets themselves
    // drift from it.
    EXPECT_EQ(confidence["red"]["peak"].toArray(), (QJsonArray{-p.rx, -p.ry}));
    EXPECT_EQ(confidence["blue"]["peak"].toArray(), (QJsonArray{-p.bx, -p.by}));
    // Guards the premise of the test: at least one channel must be off without --refine, otherwise
    // the refined run below would prove nothing.
    const bool drifted = offset_in(json_of(plain.out), "red") != point{-p.rx, -p.ry} ||
                         offset_in(json_of(plain.out), "blue") != point{-p.bx, -p.by};
    EXPECT_TRUE(drifted) << "the score found the shift exactly: this scene no longer shows the drift";
    const finished readable = align({"--plate", "--method", "window", "--radius", "40", input});
    EXPECT_TRUE(readable.out.contains("correlates better")) << readable.out.toStdString();

    const finished refined = align({"--plate", "--method", "window", "--json", "--refine", "--radius", "40", input});
    ASSERT_EQ(refined.status, 0);
    EXPECT_EQ(offset_in(json_of(refined.out), "red"), (point{-p.rx, -p.ry}));
    EXPECT_EQ(offset_in(json_of(refined.out), "blue"), (point{-p.bx, -p.by}));
    // Once refined, the offsets already sit on the correlation's peak, so the remark that another
    // place correlates better has to be gone.
    const finished quiet = align({"--plate", "--method", "window", "--refine", "--radius", "40", input});
    EXPECT_FALSE(quiet.out.contains("correlates better")) << quiet.out.toStdString();
}

TEST_F(cli_test, a_batch_goes_on_past_a_broken_file_and_exits_1)
{
    const QString first = save(plate({120, 90}, {1, 1, -1, 2}, false), "first.png", "PNG");
    const QString broken = file("broken.png");
    // The first four bytes are those of a real PNG, but nothing that follows can be decoded.
    std::ofstream(broken.toStdString()) << "\x89PNG but not really";
    const QString last = save(plate({120, 90}, {-2, 0, 3, -3}, true), "last.tif", "TIFF");
    // The folder is made beforehand because several inputs need an existing folder after -o; the
    // usage test below shows the refusal without one.
    ASSERT_EQ(::mkdir((folder.path() / "out").c_str(), 0700), 0);

    const finished run = align({"--plate", "--json", first, broken, last, "-o", file("out")});
    EXPECT_EQ(run.status, 1);
    const QStringList lines = lines_of(run.out);
    // Every input gets one line, in the order given, and the broken one is no exception: its line
    // carries "error" in place of a result. That lets a reader match lines to inputs by position.
    ASSERT_EQ(lines.size(), 3) << run.out.toStdString();
    EXPECT_EQ(json_of(lines[0])["output"].toString(), file("out") + "/first.png");
    const QJsonObject failed = json_of(lines[1]);
    EXPECT_EQ(failed["input"].toString(), broken);
    EXPECT_TRUE(failed["error"].toString().startsWith(broken + ": not a picture"))
        << failed["error"].toString().toStdString();
    EXPECT_EQ(json_of(lines[2])["output"].toString(), file("out") + "/last.tif");
    EXPECT_EQ(offset_in(json_of(lines[2]), "blue"), (point{-3, 3}));
    EXPECT_TRUE(QFile::exists(file("out/first.png")));
    EXPECT_TRUE(QFile::exists(file("out/last.tif")));
    EXPECT_FALSE(QFile::exists(file("out/broken.png")));
}

TEST_F(cli_test, a_doubtful_offset_is_flagged_on_the_readable_line)
{
    // Red moved 20 pixels: beyond a radius of 8, so the best lies on the search's border.
    const QString input = save(plate({240, 180}, {20, 0, 1, 1}, false), "far.png", "PNG");
    const finished run = align({"--plate", "--method", "window", "--radius", "8", input});
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(lines_of(run.out).size(), 1);
    const QString line = lines_of(run.out)[0];
    EXPECT_TRUE(line.startsWith(input + ": red ")) << line.toStdString();
    EXPECT_TRUE(line.contains("WARNING red: ")) << line.toStdString();
    EXPECT_TRUE(line.contains("on the border of the search")) << line.toStdString();
    EXPECT_TRUE(line.contains("--radius")) << line.toStdString();
    // A warning names its channel with a colon, as in "WARNING red: ", so "blue: " would mean a
    // warning for blue, which moved by only (1, 1) and lies well inside the radius.
    EXPECT_FALSE(line.contains("blue: ")) << line.toStdString();
}

// A reader that goes away (`| head -c 1`) stops the batch: exit 1 and a word
// on standard error, not a death by SIGPIPE.
TEST_F(cli_test, a_closed_standard_output_stops_the_batch_with_a_message)
{
    const QString input = save(plate({120, 90}, {1, 0, 0, 1}, false), "one.png", "PNG");
    // Standard output a pipe whose reader is already gone: the first line written meets EPIPE.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    // The strings are made before the fork, so that the child has only plain system calls left to
    // do. align() would not serve here, since QProcess holds the reading end of the output open.
    const std::string program = ZORVANE_ALIGN, path = input.toStdString(), err = file("err.txt").toStdString();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child puts the pipe and the error file in place of its standard streams and becomes the
    // program. If that fails, _exit leaves with 127 without running the test's destructors a
    // second time, and the check for status 1 fails.
    if (child == 0) {
        ::dup2(ends[1], STDOUT_FILENO);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(e, STDERR_FILENO);
        ::execl(program.c_str(), program.c_str(), "--plate", "--json", path.c_str(), path.c_str(), path.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ends[1]);
    int status = 0;
    // Waiting first makes sure that the child has finished writing err.txt before it is read.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    QFile said(file("err.txt"));
    ASSERT_TRUE(said.open(QIODevice::ReadOnly));
    const QByteArray text = said.readAll();
    EXPECT_TRUE(text.contains("the report could not be written to standard output (Broken pipe); stopping"))
        << text.toStdString();
    EXPECT_EQ(text.count("stopping"), 1);  // the batch stopped at the first line
}

TEST_F(cli_test, a_plate_given_as_a_colour_picture_is_pointed_out)
{
    const QString input = save(plate({120, 90}, {1, 1, 1, 1}, false), "grey.png", "PNG");
    // Without --plate the file is read as a colour picture, which is legal, so the run succeeds
    // with status 0 and the hint goes to standard error.
    const finished run = align({input});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.err.contains(input + ": its three channels are the same (a grey picture); a plate of three "
                                         "frames needs --plate"))
        << run.err.toStdString();
}

TEST_F(cli_test, usage_errors_exit_2_with_one_line_naming_the_problem)
{
    const QString input = save(plate({60, 45}, {0, 0, 0, 0}, false), "small.png", "PNG");
    // The picture itself is sound, so each refusal comes from the arguments alone. Among them,
    // "1,2,0,4" is a frame of zero width, "bgg" names green twice and red not at all, and --order
    // appears without the --plate it belongs to.
    const QStringList cases[] = {
        {},
        {"--bogus", input},
        {"--radius", "x", input},
        {"--format", "png", input, "-o", file("one.tif")},
        {input, "-o", ""},
        {"--frame", "1,2,3", input},
        {"--frame", "1,2,0,4", input},
        {"--plate", "--order", "bgg", input},
        {"--order", "rgb", input},
        {"--reference", "q", input},
        {"--offsets", "1,2,3", input},
        {"--red", input, "--green", input},
        {"--red", input, "--green", input, "--blue", input, input},
        {"--plate", "--red", input, "--green", input, "--blue", input},
        {input, input, "-o", file("not-a-folder")},
        {"--format", "gif", input},
    };
    for (const QStringList& args : cases) {
        const finished run = align(args);
        EXPECT_EQ(run.status, 2) << args.join(' ').toStdString();
        EXPECT_EQ(lines_of(run.err).size(), 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.startsWith("zorvane-align: ")) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("--help")) << run.err.toStdString();
        // A program reading the reports gets nothing at all on a usage error, not half a report.
        EXPECT_TRUE(run.out.isEmpty());
    }
    // Help that was asked for is no error: it goes to standard output with status 0.
    const finished help = align({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.contains("--plate"));
}

// The file's first half only.
QString cut_short(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadWrite));
    // The file is cut in place and its path handed back, so that the call can stand inside the
    // table of cases below.
    EXPECT_TRUE(f.resize(f.size() / 2));
    return path;
}

TEST_F(cli_test, bad_inputs_fail_with_their_name_and_lose_nothing)
{
    const QString input = save(plate({120, 90}, {1, 0, 0, 1}, false), "keep.png", "PNG");
    QFile original(input);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    // No process writes to this pipe, so a plain open for reading would block; the program has to
    // refuse it by its type.
    const QString fifo = file("fifo");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);

    // The files are made while the table is built, before the first run. The frame "100,10,30,20"
    // ends at column 130 of 120. The cut PGM claims 120 * 272 * 2 = 65,280 bytes of samples, but
    // with its 17-byte header only 32,648 bytes of the file are left.
    const struct {
        QStringList args;
        QString says;
    } cases[] = {
        {{"--plate", input, "-o", input}, "would replace the input"},
        {{"--plate", fifo}, fifo + ": not a regular file"},
        {{"--plate", file("missing.png")}, file("missing.png") + ": cannot open: No such file or directory"},
        {{"--plate", "--method", "window", "--frame", "100,10,30,20", input}, "lies outside the picture of 120x90"},
        {{"--plate", "--method", "window", "--frame", "0,0,10,10", input},
         "The frame is too close to the picture's edge"},
        {{"--plate", save(QImage(5, 2, QImage::Format_Grayscale8), "tiny.png", "PNG")}, "too small to cut"},
        {{"--plate", cut_short(save(plate({120, 90}, {0, 0, 0, 0}, false), "cut.jpg", "JPEG"))},
         "cut.jpg: a damaged picture"},
        {{"--plate", cut_short(save_pgm16(plate({120, 90}, {0, 0, 0, 0}, true), "cut.pgm"))},
         "cut.pgm: its header claims 120x272 pixels, more than its"},
    };
    for (const auto& c : cases) {
        const finished run = align(c.args);
        // Status 1, not 2: these arguments are well formed, and only the files or the picture's
        // size show that they cannot work.
        EXPECT_EQ(run.status, 1) << c.args.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString() << " lacks " << c.says.toStdString();
    }
    // The first readAll left the position at the end, so a second read without this seek would
    // come back empty.
    original.seek(0);
    EXPECT_EQ(original.readAll(), before);
}

}  // namespace
}  // namespace zorv
