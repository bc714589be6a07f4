/*
 * Exercises picture reading and bitmap saving through real files: byte sequences are built in
 * memory, written into a picture_folder, and handed to read_picture_file by name. Results are
 * compared pixel for pixel with a picture made beside the bytes, and failures by their exact text,
 * which failure_of gives as "" on success. The small builders here leave padding and run-length
 * marks to each test, so that malformed data can be made as easily as good data. Where the outcome
 * might depend on old heap contents, the same file is decoded in separate processes and their
 * outputs compared.
 */
#include "platform/picture_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <random>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/bmp_file.h"
#include "platform/dialogs.h"
#include "core/errors.h"
#include "kernel_support.h"
#include "test_support.h"

namespace zorv {
namespace {

using bytes = std::vector<std::uint8_t>;
using test::picture_folder;

using test::failure_of;
using test::put_u32;

// A BMP file with a 40-byte header: `palette` as blue, green, red triples and
// `data` exactly as it is to stand in the file.
bytes bmp_bytes(int width, int height, int bits, int compression, const std::vector<bgr>& palette, const bytes& data)
{
    // File header, info header, then four bytes per palette entry: 2 colours put the pixels at
    // byte 62, 256 colours at 1078, and no palette at 54.
    const std::size_t offset = 14 + 40 + 4 * palette.size();
    bytes b(offset, 0);
    b[0] = 'B';
    b[1] = 'M';
    // The total is worked out in advance, since `b` holds only the headers and palette until the
    // data is appended at the end.
    put_u32(b, 2, static_cast<std::uint32_t>(offset + data.size()));
    put_u32(b, 10, static_cast<std::uint32_t>(offset));
    put_u32(b, 14, 40);
    put_u32(b, 18, static_cast<std::uint32_t>(width));
    // The cast keeps a negative height as two's complement: -2 is stored as 0xFFFFFFFE, which
    // marks the rows as top-down.
    put_u32(b, 22, static_cast<std::uint32_t>(height));
    b[26] = 1;
    // The field is 16 bits wide, but depths up to 32 fit its low byte; the high byte keeps the
    // zero it was created with.
    b[28] = static_cast<std::uint8_t>(bits);
    put_u32(b, 30, static_cast<std::uint32_t>(compression));
    put_u32(b, 34, static_cast<std::uint32_t>(data.size()));
    put_u32(b, 46, static_cast<std::uint32_t>(palette.size()));
    // Entries start at 54, after 14 + 40 header bytes. The fourth byte of each is reserved and
    // stays 0.
    for (std::size_t i = 0; i < palette.size(); ++i) {
        b[54 + 4 * i] = palette[i].blue;
        b[55 + 4 * i] = palette[i].green;
        b[56 + 4 * i] = palette[i].red;
    }
    // Nothing is padded or checked here: the caller supplies rows filled up to a multiple of four
    // bytes, or the run-length marks, and may leave them out on purpose.
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// An uncompressed 32-bit BMP with a 108-byte header whose masks (red, green,
// blue, alpha) stand inside the header.
bytes v4_bitfields_32(int width, int height, const bytes& data)
{
    bytes b(14 + 108, 0);
    b[0] = 'B';
    b[1] = 'M';
    // Here `b` is still headers alone, so its size is 122, both the data offset and the part to
    // add to the data's length. Appending the data earlier would spoil both fields.
    put_u32(b, 2, static_cast<std::uint32_t>(b.size() + data.size()));
    put_u32(b, 10, static_cast<std::uint32_t>(b.size()));
    put_u32(b, 14, 108);
    put_u32(b, 18, static_cast<std::uint32_t>(width));
    put_u32(b, 22, static_cast<std::uint32_t>(height));
    b[26] = 1;
    b[28] = 32;
    put_u32(b, 34, static_cast<std::uint32_t>(data.size()));
    // The masks follow the first 40 bytes of the info header, at 14 + 40 = 54. They describe the
    // usual byte order: 7, 8, 9, 255 reads as 0xFF090807, giving red 9, green 8, blue 7. The
    // compression field at byte 30 stays 0.
    put_u32(b, 54, 0x00FF0000u);
    put_u32(b, 58, 0x0000FF00u);
    put_u32(b, 62, 0x000000FFu);
    put_u32(b, 66, 0xFF000000u);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// Up to 256 entries all differ, because blue is the index itself, so a wrong index shows as a
// wrong colour. Entry 3 is blue 3, green 252, red 1. Entry 0 has green 255, which tells it apart
// from zeroed memory.
std::vector<bgr> ramp_palette(int n)
{
    std::vector<bgr> p;
    for (int i = 0; i < n; ++i)
        p.push_back(
            {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i / 2)});
    return p;
}

// Takes the pixels as seen on screen, top row first, whereas a bottom-up file lists the bottom row
// first.
picture two_by_two(bgr top_left, bgr top_right, bgr bottom_left, bgr bottom_right)
{
    picture p(2, 2);
    p.set_pixel(0, 0, top_left);
    p.set_pixel(1, 0, top_right);
    p.set_pixel(0, 1, bottom_left);
    p.set_pixel(1, 1, bottom_right);
    return p;
}

// One file to decode and the picture it must give; the name appears in the trace when a check
// fails.
struct variant {
    const char* name;
    bytes file;
    picture expected;
};

// In the 1-bit case the first file row is the bottom one: 0x40 has bits 0 and 1 leading, so it
// shows colours 0, 1, and 0x80 above it shows 1, 0. The 4-bit byte 0x3F holds indices 3 and 15,
// high half first. In the run-length case 2, 5 means two pixels of index 5, 0, 0 ends the row and
// 0, 1 ends the bitmap.
TEST(picture_file, decodes_every_bitmap_variant_into_24_bits)
{
    const std::vector<bgr> two = {{10, 20, 30}, {40, 50, 60}};
    const std::vector<bgr> p16 = ramp_palette(16);
    const std::vector<bgr> p256 = ramp_palette(256);
    // Rows stand bottom-up in the file unless the height is negative.
    const variant variants[] = {
        {"1 bit", bmp_bytes(2, 2, 1, 0, two, {0x40, 0, 0, 0, 0x80, 0, 0, 0}),
         two_by_two(two[1], two[0], two[0], two[1])},
        {"4 bit", bmp_bytes(2, 2, 4, 0, p16, {0x70, 0, 0, 0, 0x3F, 0, 0, 0}),
         two_by_two(p16[3], p16[15], p16[7], p16[0])},
        {"8 bit", bmp_bytes(2, 2, 8, 0, p256, {9, 77, 0, 0, 200, 1, 0, 0}),
         two_by_two(p256[200], p256[1], p256[9], p256[77])},
        {"8 bit run-length", bmp_bytes(2, 2, 8, 1, p256, {2, 5, 0, 0, 1, 6, 1, 7, 0, 0, 0, 1}),
         two_by_two(p256[6], p256[7], p256[5], p256[5])},
        {"24 bit top-down", bmp_bytes(2, -2, 24, 0, {}, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}),
         two_by_two({1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12})},
        {"32 bit", bmp_bytes(2, 2, 32, 0, {}, {7, 8, 9, 0, 10, 11, 12, 0, 1, 2, 3, 0, 4, 5, 6, 0}),
         two_by_two({1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12})},
        {"32 bit, 108-byte header with an alpha mask",
         v4_bitfields_32(2, 2, {7, 8, 9, 255, 10, 11, 12, 255, 1, 2, 3, 255, 4, 5, 6, 255}),
         two_by_two({1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12})},
    };
    picture_folder folder;
    for (const variant& v : variants) {
        SCOPED_TRACE(v.name);
        const QString path = folder.write_bytes("variant.bmp", v.file);
        picture read;
        // Catching the failure as text lets the loop go on to the next variant; `read` then stays
        // as default-constructed and the comparison below judges that.
        EXPECT_EQ(failure_of([&] { read = read_picture_file(path.toStdString()); }), "");
        EXPECT_EQ(read, v.expected);
    }
}

TEST(picture_file, writes_24_bit_bitmaps_that_read_back_unchanged)
{
    picture_folder folder;
    // A row of 13 pixels is 39 bytes and needs one byte of padding, so an error in row length
    // would shift the pixels read back.
    const picture p = test::distinct_picture(13, 7);
    // The extension does not matter: the file is a bitmap all the same.
    for (const char* name : {"out.bmp", "out.ico", "out"}) {
        SCOPED_TRACE(name);
        write_bmp_file(folder.path(name).toStdString(), p);
        QFile file(folder.path(name));
        // Stops the test here, since indexing byte 28 of an empty array below would be out of
        // range.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray b = file.readAll();
        EXPECT_EQ(b.left(2), "BM");
        EXPECT_EQ(b.at(28), 24);
    }
    // Only this name is read back, because the reader, unlike the writer, goes by the extension.
    EXPECT_EQ(read_picture_file(folder.path("out.bmp").toStdString()), p);
}

TEST(picture_file, replaces_a_file_only_with_a_complete_one)
{
    picture_folder folder;
    const QString path = folder.write_bmp("kept.bmp", test::distinct_picture(4, 4));
    // The new picture differs in size from the old one, so a width of 9 proves the replacement
    // took place.
    write_bmp_file(path.toStdString(), test::distinct_picture(9, 2));
    EXPECT_EQ(read_picture_file(path.toStdString()).width(), 9);
    EXPECT_EQ(QDir(folder.path("")).entryList(QDir::Files), QStringList{"kept.bmp"});  // no temporary left

    // A folder already holding the target's name cannot be replaced by a file; the message must
    // give the system's reason.
    QDir(folder.path("")).mkdir("a folder.bmp");
    const std::string folder_target = folder.path("a folder.bmp").toStdString();
    EXPECT_EQ(failure_of([&] { write_bmp_file(folder_target, picture(2, 2)); }),
              "Cannot create file \"" + folder_target + "\". Is a directory");

    // The parent folder does not exist, and saving must report that rather than create it.
    const std::string nowhere = folder.path("missing/out.bmp").toStdString();
    EXPECT_EQ(failure_of([&] { write_bmp_file(nowhere, picture(2, 2)); }),
              "Cannot create file \"" + nowhere + "\". No such file or directory");
}

// Saving over a link writes the file it names and keeps the link; the
// replaced file keeps its permission bits.
TEST(picture_file, saving_goes_through_a_link_and_keeps_the_files_mode)
{
    picture_folder folder;
    const std::string target = folder.write_bmp("real.bmp", test::distinct_picture(3, 3)).toStdString();
    ::chmod(target.c_str(), 0604);
    // The link's text is relative, so it is resolved from the folder the link stands in, not from
    // the working directory.
    const std::string link = folder.path("link.bmp").toStdString();
    ASSERT_EQ(::symlink("real.bmp", link.c_str()), 0);
    const picture p = test::distinct_picture(5, 4);
    write_bmp_file(link, p);
    struct stat status {};
    // lstat describes the link itself and would show a regular file had saving replaced the link;
    // stat below follows it to the target.
    ASSERT_EQ(::lstat(link.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    // The mask drops the file type and keeps the mode bits. 0604 is deliberately unusual: a new
    // file under the common umask 022 would get 0644.
    EXPECT_EQ(status.st_mode & 07777, 0604u);
    EXPECT_EQ(read_picture_file(target), p);
}

TEST(picture_file, names_are_told_apart_by_extension_without_regard_to_case)
{
    picture_folder folder;
    const picture p = test::distinct_picture(3, 3);
    folder.write_bmp("UPPER.BMP", p);
    EXPECT_EQ(read_picture_file(folder.path("UPPER.BMP").toStdString()), p);

    // Three bytes make no icon or metafile, yet these reads give an empty picture where a damaged
    // bitmap gives an error.
    for (const char* name : {"icon.ico", "drawing.EMF", "old.wmf"}) {
        SCOPED_TRACE(name);
        folder.write_bytes(name, {1, 2, 3});
        EXPECT_TRUE(read_picture_file(folder.path(name).toStdString()).empty());
    }

    struct refused {
        const char* name;
        const char* text;
    };
    // None of these files is created, so the extension must be judged before opening, or the text
    // would be "Cannot open file". The message keeps the case as typed, and a dot in a folder's
    // name does not count as an extension.
    for (const refused& r : {refused{"photo.png", "Unknown picture file extension (.png)"},
                             refused{"photo.Jpeg", "Unknown picture file extension (.Jpeg)"},
                             refused{"no_extension", "Unknown picture file extension (.)"},
                             refused{"dotted.dir/plain", "Unknown picture file extension (.)"}}) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(failure_of([&] { (void)read_picture_file(folder.path(r.name).toStdString()); }), r.text);
    }
}

TEST(picture_file, a_file_that_cannot_be_opened_names_the_file_and_the_reason)
{
    picture_folder folder;
    const std::string missing = folder.path("missing.bmp").toStdString();
    EXPECT_EQ(failure_of([&] { (void)read_picture_file(missing); }),
              "Cannot open file \"" + missing + "\". No such file or directory");
    // On Linux a folder can be opened for reading without an error, so success of the open call
    // alone does not show that there is a file to read.
    QDir(folder.path("")).mkdir("folder.bmp");
    const std::string folder_name = folder.path("folder.bmp").toStdString();
    EXPECT_EQ(failure_of([&] { (void)read_picture_file(folder_name); }),
              "Cannot open file \"" + folder_name + "\". Is a directory");
}

// A pipe would block the program until something wrote to it, a device would
// be read without end: neither is opened as a picture, bitmap, icon or metafile.
TEST(picture_file, special_files_are_refused_without_blocking)
{
    picture_folder folder;
    for (const char* name : {"pipe.bmp", "pipe.ico", "pipe.wmf"}) {
        const std::string pipe = folder.path(name).toStdString();
        // No process holds the other end of the pipe, so an ordinary blocking open for reading
        // would hang the test here.
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        EXPECT_EQ(failure_of([&] { (void)read_picture_file(pipe); }),
                  "Cannot open file \"" + pipe + "\". It is not a regular file");
    }
    // The link has a harmless bitmap name, so the check must look at what the link leads to. The
    // message still names the link.
    const std::string device = folder.path("zero.bmp").toStdString();
    ASSERT_EQ(::symlink("/dev/zero", device.c_str()), 0);
    EXPECT_EQ(failure_of([&] { (void)read_picture_file(device); }), not_regular_file_text(device));
}

TEST(picture_file, damaged_and_hostile_bitmaps_are_not_valid)
{
    picture_folder folder;
    // A sound file to spoil: each variant made from it changes one thing, so that alone can be the
    // cause of the refusal.
    const bytes good = encode_bmp24(test::distinct_picture(40, 30));
    const std::vector<bgr> p256 = ramp_palette(256);

    bytes huge = good;
    // The header now claims 60000 x 60000 pixels, about 10.8 billion bytes at three per pixel,
    // which no longer fits 32 bits, while the data is still that of a 40 x 30 picture.
    put_u32(huge, 18, 60000);
    put_u32(huge, 22, 60000);
    // Run-length data has no fixed length, so its shortness proves nothing: an end mark alone is
    // accepted for 64 x 64 pixels in a later test. Here the 240 million pixels claimed must bring
    // the refusal.
    bytes huge_run_length = bmp_bytes(30000, 8000, 8, 1, p256, {0, 1});
    // The last byte is a run's count with its colour missing.
    bytes run_length_cut = bmp_bytes(2, 2, 8, 1, p256, {2, 5, 0, 0, 1, 6, 1});
    bytes literal_cut = bmp_bytes(8, 2, 8, 1, p256, {0, 5, 1, 2, 3, 0, 1});                // the end mark is eaten
    bytes literal_past_row = bmp_bytes(4, 2, 8, 1, p256, {0, 6, 1, 2, 3, 4, 5, 6, 0, 1});  // six pixels, four a row
    // A run of six in a row of four would spill two pixels over the row's end.
    bytes run_past_row = bmp_bytes(4, 2, 8, 1, p256, {6, 1, 0, 1});
    bytes cut = good;
    cut.resize(good.size() - 7);
    bytes garbage(500, 0x5A);

    // One clock covers the damaged files and the oversized one below, so a large allocation or a
    // long read in either shows in the total.
    QElapsedTimer timer;
    timer.start();
    for (const auto& [name, file] :
         {std::pair{"huge", huge}, std::pair{"huge run-length", huge_run_length}, std::pair{"cut short", cut},
          std::pair{"garbage", garbage}, std::pair{"run-length cut short", run_length_cut},
          std::pair{"literal run cut short", literal_cut}, std::pair{"literal run past its row", literal_past_row},
          std::pair{"run past its row", run_past_row}}) {
        SCOPED_TRACE(name);
        const QString path = folder.write_bytes("damaged.bmp", file);
        EXPECT_EQ(failure_of([&] { (void)read_picture_file(path.toStdString()); }), bitmap_not_valid);
    }

    // A file longer than any bitmap we decode is refused before it is read
    // (a sparse file: it takes no room on the disk).
    QFile oversized(folder.write_bytes("oversized.bmp", good));
    // Grows the file to 1 GiB behind an intact bitmap, leaving its length as the only ground for
    // refusal.
    ASSERT_TRUE(oversized.resize(qint64{1} << 30));
    EXPECT_EQ(failure_of([&] { (void)read_picture_file(oversized.fileName().toStdString()); }), bitmap_not_valid);
    EXPECT_LT(timer.elapsed(), 2000) << "a refused file must not be read or decoded";
}

// What the decoder makes of a file in a process of its own whose fresh heap
// memory is all `fill`: the picture as a 24-bit BMP, or the failure's text.
std::pair<QByteArray, QString> decoded_with_heap_filled(const QString& path, int fill)
{
    // A separate process is needed because the allocator takes these settings from the environment
    // as it starts; setting them in the running test would come too late.
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Serves builds using glibc's allocator, which gives new blocks the complement of this number,
    // 0xA5 for 0x5A. Callers need only two runs whose fills differ.
    env.insert("MALLOC_PERTURB_", QString::number(fill));
    const QString asan = env.value("ASAN_OPTIONS");
    // Serves builds with AddressSanitizer, which has an allocator of its own. Options already set
    // are kept, joined by a colon, and the fill limit is raised to 64 MiB so that whole picture
    // buffers are covered.
    env.insert("ASAN_OPTIONS", asan + (asan.isEmpty() ? "" : ":") +
                                   QString("malloc_fill_byte=%1:max_malloc_fill_size=67108864").arg(fill));
    probe.setProcessEnvironment(env);
    probe.start(DECODE_PROBE, {path});
    // The timeout is reported as a failure text, so a hung decoder fails the caller's check
    // instead of passing as empty output.
    if (!probe.waitForFinished(30000)) return {{}, "probe did not finish"};
    return {probe.readAllStandardOutput(), QString::fromUtf8(probe.readAllStandardError())};
}

// Run-length data may skip pixels (deltas, an early end of a line or of the
// bitmap): they show palette entry 0, the same whatever the heap held, and
// a file whose data would start inside its headers is measured from where
// the decoder reads it.
TEST(picture_file, skipped_pixels_never_show_memory_the_decoder_did_not_write)
{
    picture_folder folder;
    const std::vector<bgr> p16 = ramp_palette(16), p256 = ramp_palette(256);
    // In the 8-bit delta case, two pixels are drawn at the left of the bottom row, then 0, 2, 3, 1
    // moves three right and one up, and two more follow at x = 5 and 6. In the case of the line
    // ended early, three pixels are drawn and the other 61 of that row skipped.
    const struct {
        const char* name;
        bytes file;
        bool refused = false;
    } cases[] = {
        {"8 bit, only the end mark", bmp_bytes(64, 64, 8, 1, p256, {0, 1})},
        {"8 bit, a line ended early", bmp_bytes(64, 64, 8, 1, p256, {3, 5, 0, 0, 64, 7, 0, 1})},
        {"8 bit, a delta", bmp_bytes(64, 64, 8, 1, p256, {2, 9, 0, 2, 3, 1, 2, 4, 0, 1})},
        {"4 bit, only the end mark", bmp_bytes(64, 64, 4, 2, p16, {0, 1})},
        {"4 bit, a line ended early", bmp_bytes(64, 64, 4, 2, p16, {3, 0x56, 0, 0, 64, 0x77, 0, 1})},
        {"4 bit, a delta", bmp_bytes(64, 64, 4, 2, p16, {2, 0x99, 0, 2, 3, 1, 2, 0x44, 0, 1})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.write_bytes("skips.bmp", c.file);
        const auto [first, first_failure] = decoded_with_heap_filled(path, 0x5A);
        const auto [second, second_failure] = decoded_with_heap_filled(path, 0xC3);
        // Both checks must come before the comparison: two failed runs could give equal, empty
        // outputs.
        ASSERT_TRUE(first_failure.isEmpty()) << first_failure.toStdString();
        ASSERT_FALSE(first.isEmpty());
        EXPECT_EQ(first, second);
        const picture p = read_picture_file(path.toStdString());
        // Byte 28 is the bit depth that bmp_bytes stored, which tells the two palettes apart.
        const bgr background = c.file[28] == 8 ? p256[0] : p16[0];
        EXPECT_EQ(p.pixel(63, 0), background);  // the top row is never written
    }

    // 24 bits, 4 x 4, the data offset pointing into the file header and the
    // file long enough only when counted from there: the decoder reads the
    // data after the headers, where the file ends too soon.
    bytes offset_inside = bmp_bytes(4, 4, 24, 0, {}, bytes(4 * 12 - 20, 0x11));
    // Four rows of 12 bytes make 48, but only 28 follow the 54 header bytes, 82 in all. Counted
    // from offset 14 the data would end at 62 and seem to fit; counted from 54 it needs 102.
    put_u32(offset_inside, 10, 14);
    const QString path = folder.write_bytes("offset.bmp", offset_inside);
    EXPECT_EQ(failure_of([&] { (void)read_picture_file(path.toStdString()); }), bitmap_not_valid);
    EXPECT_EQ(decoded_with_heap_filled(path, 0x5A).second.toStdString(), bitmap_not_valid);
}

// Any damage to a bitmap ends in a picture or in "Bitmap image is not valid":
// flipped bytes anywhere in the headers and palette, and files cut anywhere.
TEST(picture_file, mutilated_bitmaps_decode_or_are_refused_cleanly)
{
    picture_folder folder;
    const std::vector<bgr> p256 = ramp_palette(256);
    const bytes originals[] = {
        encode_bmp24(test::distinct_picture(9, 7)),
        bmp_bytes(2, 2, 8, 0, p256, {9, 77, 0, 0, 200, 1, 0, 0}),
        bmp_bytes(4, 2, 8, 1, p256, {4, 5, 0, 0, 0, 4, 1, 2, 3, 4, 0, 0, 0, 1}),
    };
    // The fixed seed makes each run damage the same bytes, so a failing trial number can be
    // reproduced.
    std::mt19937 random(99);
    int decoded = 0, refused = 0;
    for (const bytes& original : originals)
        for (int trial = 0; trial < 150; ++trial) {
            bytes file = original;
            if (trial % 3 == 0) {
                // The remainder is below the full size, so at least one byte is lost, and the file
                // may end up empty.
                file.resize(random() % file.size());
            } else {
                // Headers plus a 256-entry palette end at 54 + 1024 = 1078; in a shorter file the
                // flips may land anywhere.
                const std::size_t header_end = std::min<std::size_t>(file.size(), 54 + 1024);
                // One to four bytes are changed. The value XORed in is 1 to 255, never 0, so each
                // flip alters its byte.
                for (int flips = 0; flips < 1 + trial % 4; ++flips)
                    file[random() % header_end] ^= static_cast<std::uint8_t>(1 + random() % 255);
            }
            const QString path = folder.write_bytes("mutilated.bmp", file);
            const std::string failure = failure_of([&] { (void)read_picture_file(path.toStdString()); });
            SCOPED_TRACE(trial);
            ASSERT_TRUE(failure.empty() || failure == bitmap_not_valid) << failure;
            ++(failure.empty() ? decoded : refused);
        }
    // Both outcomes must occur, or the loop would also pass with a reader that refuses everything
    // or accepts everything.
    EXPECT_GT(refused, 0);
    EXPECT_GT(decoded, 0);
}

TEST(picture_file, dialogs_list_all_formats_first_then_each_in_order)
{
    EXPECT_EQ(picture_name_filters(), (QStringList{"All (*.bmp *.ico *.emf *.wmf)", "Bitmaps (*.bmp)", "Icons (*.ico)",
                                                   "Enhanced Metafiles (*.emf)", "Metafiles (*.wmf)"}));
}

TEST(picture_file, a_bitmap_of_zero_width_or_height_is_an_empty_picture)
{
    picture_folder folder;
    // No pixel data follows the headers, and one zero dimension is enough: the result is an empty
    // picture, not a "not valid" failure.
    for (const auto& [w, h] : {std::pair{0, 5}, std::pair{5, 0}}) {
        const QString path = folder.write_bytes("empty.bmp", bmp_bytes(w, h, 24, 0, {}, {}));
        EXPECT_TRUE(read_picture_file(path.toStdString()).empty());
    }
}

}  // namespace
}  // namespace zorv
