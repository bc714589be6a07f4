// Picture files read and written through imageio: every file is made here by
// libvips (or libtiff's tiffcp), read through imageio and compared sample by
// sample with what was written.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include <vips/vips8>

#include "core/errors.h"
#include "imageio/image_files.h"
#include "imageio/vips_save.h"
#include "planes/channel_planes.h"

namespace {

using namespace zorv;
using vips::VImage;
namespace fs = std::filesystem;

// The folder lives in a function-local static, so it is constructed on the first call, whatever
// order the namespace-scope objects are built in. It is empty until the environment's SetUp
// assigns it, so a path built through in_scratch before then would be relative to the working
// directory.
fs::path& scratch()
{
    static fs::path folder;
    return folder;
}

// GoogleTest runs SetUp before the first test and TearDown after the last, so the tests share one
// scratch folder and leave their files in it for TearDown to remove together.
class files_environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The tests call libvips directly and do no initialisation of their own, so this has to
        // come before the first of them.
        imageio::start("imageio_tests");
        std::string name = (fs::temp_directory_path() / "imageio_test.XXXXXX").string();
        // mkdtemp writes the chosen letters over the XXXXXX in place, which is why it gets the
        // string's own buffer; `name` holds the real path only after this call.
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        scratch() = name;
    }
    void TearDown() override { fs::remove_all(scratch()); }
};
// The initialiser is what matters: it registers the environment before main runs. GoogleTest takes
// ownership of the object, so nothing here deletes it, and the pointer itself is not used again.
[[maybe_unused]] const auto* environment = ::testing::AddGlobalTestEnvironment(new files_environment);

// Tests share the folder, so two that pick the same name overwrite each other's file. Names built
// from a case's name or tag keep parameterised tests apart.
std::string in_scratch(const std::string& name) { return (scratch() / name).string(); }

// ---- Pictures to write ----------------------------------------------------

enum class content { varied, few_colours, smooth };

// A picture whose samples differ from pixel to pixel and band to band (or,
// for palette formats, take few values; for lossy ones, change slowly).
VImage pattern(int width, int height, int bands, VipsBandFormat format, content kind = content::varied)
{
    // The first factor is widened to size_t so that the whole product is computed in that type.
    // Samples are gathered as doubles, whatever the final format, and converted once at the end.
    std::vector<double> v(std::size_t(width) * height * bands);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int b = 0; b < bands; ++b) {
                double s = 0;
                // In few_colours each band depends on nothing but (x / 5 + y / 4) % 4, so the
                // whole picture has four distinct colours and fits a palette exactly. The alpha
                // band takes 255, 195, 135 or 75.
                if (kind == content::few_colours && b == 3)
                    s = 255 - ((x / 5 + y / 4) % 4) * 60;  // no pixel transparent: a writer may merge those
                else if (kind == content::few_colours)
                    s = ((x / 5 + y / 4 + b) % 4) * 60;
                else if (kind == content::smooth)
                    s = std::min(255, x * 4 + y * 2 + b * 40 + (x < width / 3 && y < height / 3 ? 80 : 0)) *
                        (format == VIPS_FORMAT_USHORT ? 257 : 1);
                else if (format == VIPS_FORMAT_USHORT)
                    s = (x * 1777 + y * 613 + b * 20011) % 65536;
                else if (format == VIPS_FORMAT_FLOAT)
                    s = ((x * 7 + y * 13 + b * 50) % 256) * 0.37 - 20;
                else
                    s = (x * 7 + y * 13 + b * 50) % 256;
                // Bands are interleaved pixel by pixel, the layout new_from_memory expects: with
                // three bands and a width of 37, the green sample at x = 2, y = 1 has index (37 +
                // 2) * 3 + 1 = 118.
                v[(std::size_t(y) * width + x) * bands + b] = s;
            }
    // new_from_memory refers to the vector's memory without copying it, and libvips evaluates
    // lazily. copy_memory forces the cast to run and the result to be stored while `v` still
    // exists; without it the returned image would point into a freed buffer.
    VImage image =
        VImage::new_from_memory(v.data(), v.size() * sizeof(double), width, height, bands, VIPS_FORMAT_DOUBLE)
            .cast(format)
            .copy_memory();
    // Only 16-bit samples count as deep, so float pictures are tagged B_W or sRGB like 8-bit ones.
    // Two bands count as grey with alpha, hence the test for fewer than three.
    const bool deep = format == VIPS_FORMAT_USHORT;
    const VipsInterpretation grey = deep ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_B_W;
    const VipsInterpretation colour = deep ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB;
    return image.copy(VImage::option()->set("interpretation", bands < 3 ? grey : colour));
}

// One band's samples, row by row.
std::vector<double> band_of(const VImage& image, int band)
{
    // Doubles hold 8-bit, 16-bit and float samples exactly, so one comparison by equality serves
    // all the formats. copy_memory makes the samples contiguous, and `one` stays alive until the
    // vector has been filled from them.
    const VImage one = image.extract_band(band).cast(VIPS_FORMAT_DOUBLE).copy_memory();
    const auto* p = static_cast<const double*>(one.data());
    return {p, p + std::size_t(one.width()) * one.height()};
}

// The planes keep float and integer samples in different members, so the depth decides which is
// read. Both are widened to double to be compared with what band_of returns.
std::vector<double> samples_of(const channel_planes& planes, channel c)
{
    if (planes.is_float()) return {planes.float_of(c).samples.begin(), planes.float_of(c).samples.end()};
    return {planes.of(c).samples.begin(), planes.of(c).samples.end()};
}

// The loop runs over the length of `a` and indexes `b` with it, so `b` must be at least as long;
// the callers assert the picture's size first. Two empty lists give 0 rather than 0 / 0.
double mean_difference(const std::vector<double>& a, const std::vector<double>& b)
{
    double sum = 0;
    for (std::size_t k = 0; k < a.size(); ++k) sum += std::abs(a[k] - b[k]);
    return a.empty() ? 0 : sum / double(a.size());
}

// The samples a picture of `bands` bands gives each channel: grey (with or
// without alpha) its one band, RGB(A) each its own.
int band_of_channel(int bands, channel c)
{
    // Alpha, band 1 of two or band 3 of four, is not returned for any channel, so the comparisons
    // built on this function cover the grey or colour samples alone.
    if (bands < 3) return 0;
    return c == channel::red ? 0 : c == channel::green ? 1 : 2;
}

// Any format other than float or USHORT counts as 8 bits, so a case in another format would need a
// branch of its own here.
int expected_bits(VipsBandFormat format)
{
    return format == VIPS_FORMAT_FLOAT ? channel_planes::float_bits : format == VIPS_FORMAT_USHORT ? 16 : 8;
}

// A tool that is missing fails here too, since the shell then exits with 127. ASSERT_EQ returns
// from this helper alone: the test that called it carries on, with the failure recorded.
void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// Sets a tag of a little-endian TIFF's first directory to `value` (SHORT or
// LONG tags): the file then says what the writer did not.
void patch_tiff_tag(const std::string& path, int tag, std::uint32_t value)
{
    // Opening for both input and output without truncation keeps the existing bytes, which are
    // read whole, changed in memory and written back over themselves at the same length.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    // The iterators read the stream's buffer directly and leave no end-of-file state on the
    // stream, so the seekp and write below work without a clear().
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(f)), {});
    // A TIFF starts with "II" when its numbers are little-endian and "MM" when they are
    // big-endian; the two readers below handle the first kind.
    ASSERT_EQ(bytes[0], 'I');
    // The low byte comes first: the bytes 06 01 give 0x0106 = 262, the tag number of
    // PhotometricInterpretation.
    const auto u16 = [&](std::size_t at) { return std::uint32_t(bytes[at] | bytes[at + 1] << 8); };
    const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    // Bytes 4 to 7 of the header hold the offset of the first directory, which starts with a
    // two-byte count of its entries.
    const std::size_t directory = u32(4);
    for (std::uint32_t k = 0; k < u16(directory); ++k) {
        // Entries are 12 bytes long and follow the two-byte count, so the third one (k = 2) starts
        // 26 bytes into the directory. Each holds the tag at 0, its type at 2, a count at 4 and
        // the value at 8.
        const std::size_t entry = directory + 2 + 12 * k;
        if (int(u16(entry)) != tag) continue;
        // Type 3 is SHORT, whose value takes two bytes; the others patched here are LONG with
        // four. A value of 30000 = 0x7530 is stored as 30 75, followed by 00 00 for a LONG. This
        // holds for tags with a single value, which sits in the entry itself.
        const int width = u16(entry + 2) == 3 ? 2 : 4;
        for (int b = 0; b < width; ++b) bytes[entry + 8 + b] = static_cast<unsigned char>(value >> (8 * b));
        f.seekp(0);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return;
    }
    // A file without the tag would go on unpatched and the test might then pass or fail for an
    // unrelated reason, so the absence is reported as a failure of its own.
    FAIL() << "no tag " << tag << " in " << path;
}

// ---- Files as the table makes them -----------------------------------------

using writer = void (*)(const VImage&, const std::string&);

void png(const VImage& i, const std::string& p) { i.pngsave(p.c_str()); }
void png_palette(const VImage& i, const std::string& p)
{
    // The picture is compared exactly after reading, so the reduction to a palette must not alter
    // a colour: the source has four of them, quality is at its highest and dithering, which would
    // mix neighbouring entries, is off.
    i.pngsave(p.c_str(), VImage::option()->set("palette", true)->set("Q", 100)->set("dither", 0.0));
}
void tiff(const VImage& i, const std::string& p) { i.tiffsave(p.c_str()); }
void tiff_tiled(const VImage& i, const std::string& p)
{
    // Tiles of 16 x 16 over the 37 x 29 test picture make three across and two down, so the right
    // column and the bottom row of tiles are partly filled and a reader has to cut them to size.
    i.tiffsave(p.c_str(), VImage::option()->set("tile", true)->set("tile_width", 16)->set("tile_height", 16));
}
void tiff_deflate(const VImage& i, const std::string& p)
{
    i.tiffsave(p.c_str(), VImage::option()->set("compression", VIPS_FOREIGN_TIFF_COMPRESSION_DEFLATE));
}
// Planes one after the other (PlanarConfiguration 2), by libtiff's own tool
// (which makes them of 8-bit samples only).
void tiff_planar(const VImage& i, const std::string& p)
{
    // The contiguous copy is only tiffcp's input and stays in the scratch folder. Both paths go to
    // the shell inside single quotes, so they may contain spaces but not a single quote.
    i.tiffsave((p + ".contiguous.tif").c_str());
    run("tiffcp -p separate '" + p + ".contiguous.tif' '" + p + "'");
}
// 0 white: the samples stored are the picture's inverted, the tag says so.
void tiff_min_is_white(const VImage& i, const std::string& p)
{
    // Each sample v is stored as top - v, so an 8-bit 10 becomes 245 and a reader that honours the
    // tag turns it back into 10. linear produces float samples, hence the cast back to the
    // picture's own format and the interpretation set again before saving.
    const double top = i.format() == VIPS_FORMAT_USHORT ? 65535 : 255;
    i.linear(-1, top)
        .cast(i.format())
        .copy(VImage::option()->set("interpretation", i.interpretation()))
        .tiffsave(p.c_str());
    patch_tiff_tag(p, 262, 0);  // PhotometricInterpretation: MinIsWhite
}
void pnm(const VImage& i, const std::string& p) { i.ppmsave(p.c_str()); }
// The JPEG 2000 cases demand equal samples, so the writer is told to be lossless.
void jp2(const VImage& i, const std::string& p) { i.jp2ksave(p.c_str(), VImage::option()->set("lossless", true)); }
void gif(const VImage& i, const std::string& p) { i.gifsave(p.c_str(), VImage::option()->set("dither", 0.0)); }
// As the program writes BMP (which loads the codec libvips keeps in a module).
void bmp(const VImage& i, const std::string& p) { imageio::save_image(p, "bmp", i, nullptr, false); }
void fits(const VImage& i, const std::string& p) { i.fitssave(p.c_str()); }

// One row of the table below. `name` becomes part of both the test's name and its file's, so it
// must be unique and made of letters, digits and underscores. `kind` comes last with a default, so
// that a row states it only when its format needs something else.
struct fidelity_case {
    const char* name;
    int bands;
    VipsBandFormat format;
    writer write;
    const char* extension;
    content kind = content::varied;
};

// GoogleTest prints a parameter through operator<< when there is one; without it a failing case
// would be shown as the raw bytes of the struct.
std::ostream& operator<<(std::ostream& o, const fidelity_case& c) { return o << c.name; }

constexpr auto u8 = VIPS_FORMAT_UCHAR;
constexpr auto u16 = VIPS_FORMAT_USHORT;
constexpr auto f32 = VIPS_FORMAT_FLOAT;

// Samples are compared for equality, so a row belongs here only if its writer loses nothing with
// the content chosen. The palette and GIF rows therefore use few_colours, and JPEG is tested
// elsewhere with a tolerance.
const fidelity_case fidelity_cases[] = {
    {"png_grey8", 1, u8, png, ".png"},
    {"png_grey16", 1, u16, png, ".png"},
    {"png_grey_alpha8", 2, u8, png, ".png"},
    {"png_grey_alpha16", 2, u16, png, ".png"},
    {"png_rgb8", 3, u8, png, ".png"},
    {"png_rgb16", 3, u16, png, ".png"},
    {"png_rgba8", 4, u8, png, ".png"},
    {"png_rgba16", 4, u16, png, ".png"},
    {"png_palette", 3, u8, png_palette, ".png", content::few_colours},
    {"png_palette_alpha", 4, u8, png_palette, ".png", content::few_colours},
    {"tiff_grey8", 1, u8, tiff, ".tif"},
    {"tiff_grey16", 1, u16, tiff, ".tif"},
    {"tiff_grey_alpha16", 2, u16, tiff, ".tif"},
    {"tiff_rgb8", 3, u8, tiff, ".tif"},
    {"tiff_rgb16", 3, u16, tiff, ".tif"},
    {"tiff_rgba8", 4, u8, tiff, ".tif"},
    {"tiff_rgba16", 4, u16, tiff, ".tif"},
    {"tiff_rgb16_deflate", 3, u16, tiff_deflate, ".tif"},
    {"tiff_planar_rgb8", 3, u8, tiff_planar, ".tif"},
    {"tiff_planar_rgba8", 4, u8, tiff_planar, ".tif"},
    {"tiff_tiled_grey8", 1, u8, tiff_tiled, ".tif"},
    {"tiff_tiled_rgb16", 3, u16, tiff_tiled, ".tif"},
    {"tiff_min_is_white8", 1, u8, tiff_min_is_white, ".tif"},
    {"tiff_min_is_white16", 1, u16, tiff_min_is_white, ".tif"},
    {"tiff_float_grey", 1, f32, tiff, ".tif"},
    {"tiff_float_rgb", 3, f32, tiff, ".tif"},
    {"pgm8", 1, u8, pnm, ".pgm"},
    {"pgm16", 1, u16, pnm, ".pgm"},
    {"ppm8", 3, u8, pnm, ".ppm"},
    {"ppm16", 3, u16, pnm, ".ppm"},
    {"jp2_grey16", 1, u16, jp2, ".jp2"},
    {"jp2_rgb8", 3, u8, jp2, ".jp2"},
    {"jp2_rgb16", 3, u16, jp2, ".jp2"},
    {"fits_float_grey", 1, f32, fits, ".fits"},
    {"fits_float_rgb", 3, f32, fits, ".fits"},
    {"fits_grey16", 1, u16, fits, ".fits"},
    {"fits_rgb8", 3, u8, fits, ".fits"},
    {"gif_palette", 3, u8, gif, ".gif", content::few_colours},
    {"bmp_rgb8", 3, u8, bmp, ".bmp"},
    {"bmp_grey8", 1, u8, bmp, ".bmp"},
};

class fidelity : public ::testing::TestWithParam<fidelity_case> {};

TEST_P(fidelity, every_sample_is_read_as_the_file_holds_it)
{
    const fidelity_case& c = GetParam();
    // Width and height are odd and unequal, so swapped axes or unremoved row padding would show.
    // In a 24-bit BMP, for instance, 37 pixels take 111 bytes and the row is padded to 112.
    const VImage written = pattern(37, 29, c.bands, c.format, c.kind);
    const std::string path = in_scratch(std::string("fidelity_") + c.name + c.extension);
    c.write(written, path);
    const imageio::decoded read = imageio::read_colour(path, {});
    EXPECT_EQ(read.planes.bits, expected_bits(c.format));
    ASSERT_EQ(read.planes.dims(), (size{37, 29}));
    for (const channel ch : all_channels) {
        SCOPED_TRACE(index_of(ch));
        // For a grey file the three channels are each compared with the same band 0, so a reader
        // that filled just one of them would fail.
        EXPECT_EQ(samples_of(read.planes, ch), band_of(written, band_of_channel(c.bands, ch)));
    }
}

// The lambda names each instance after its table row, so a single case can be picked with a
// filter, as in files/fidelity.every_sample_is_read_as_the_file_holds_it/png_grey8.
INSTANTIATE_TEST_SUITE_P(files, fidelity, ::testing::ValuesIn(fidelity_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Orientation ----------------------------------------------------------

// A JPEG whose stored pixels are the picture turned so that its EXIF
// orientation brings it back: read upright, it is the picture again (to
// JPEG's loss), each resolution with its axis; written upright, its XMP says
// so too (a viewer that reads it would turn the picture again).
class orientation : public ::testing::TestWithParam<int> {};

TEST_P(orientation, jpeg_is_read_as_a_viewer_shows_it)
{
    const int tag = GetParam();
    const VImage upright = pattern(48, 24, 3, u8, content::smooth);
    VImage stored = upright;
    // rot turns clockwise, and the stored turn plus the viewer's must make a full circle: 180 +
    // 180 for tag 3, 270 + 90 for tag 6 and 90 + 270 for tag 8. Tag 1 leaves the picture as it is.
    // After a quarter turn the stored picture is 24 x 48.
    if (tag == 3) stored = upright.rot(VIPS_ANGLE_D180);
    if (tag == 6) stored = upright.rot(VIPS_ANGLE_D270);  // the viewer turns it 90 degrees clockwise
    if (tag == 8) stored = upright.rot(VIPS_ANGLE_D90);
    // 300 dpi across the stored pixels, 150 down them.
    stored = stored.copy(VImage::option()->set("xres", 300 / 25.4)->set("yres", 150 / 25.4));
    // Metadata is set on the image itself. The copy just made gives `stored` a header of its own;
    // with tag 1 it would otherwise be the same image as `upright`, which would then carry the tag
    // as well.
    stored.set(VIPS_META_ORIENTATION, tag);
    const std::string xmp =
        R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
        R"(<rdf:Description xmlns:tiff="http://ns.adobe.com/tiff/1.0/" tiff:Orientation=")" +
        std::to_string(tag) + R"("/></rdf:RDF></x:xmpmeta>)";
    // The blob is copied into the image, so it does not depend on how long the string lives. The
    // packet repeats the EXIF tag's value, so that the output can be checked for having reset
    // both.
    vips_image_set_blob_copy(stored.get_image(), VIPS_META_XMP_NAME, xmp.data(), xmp.size());
    const std::string path = in_scratch("orientation" + std::to_string(tag) + ".jpg");
    stored.jpegsave(path.c_str(), VImage::option()->set("Q", 98));
    const imageio::decoded read = imageio::read_colour(path, {});
    // The size is that of the upright picture even where the file stores 24 x 48, so a reader that
    // ignored the tag stops here, before samples of a different layout are compared.
    ASSERT_EQ(read.planes.dims(), (size{48, 24}));
    for (const channel ch : all_channels) {
        SCOPED_TRACE(index_of(ch));
        EXPECT_LT(mean_difference(samples_of(read.planes, ch), band_of(upright, band_of_channel(3, ch))), 3.0);
    }

    // Written upright, and said to be.
    const imageio::decoded again = read;
    const std::string out = in_scratch("orientation" + std::to_string(tag) + "_out.jpg");
    imageio::write_picture(out, compose_view(again.planes, {}), again.meta.get());
    const VImage written = VImage::new_from_file(out.c_str());
    // A file without the tag is upright by convention, so its absence counts as 1. get_typeof
    // returns 0 for a missing field and is asked first, because get_int throws on one.
    EXPECT_EQ(written.get_typeof(VIPS_META_ORIENTATION) ? written.get_int(VIPS_META_ORIENTATION) : 1, 1);
    // Composing without shifts drops the last column and row, so a width of 48 becomes 47.
    EXPECT_EQ(written.width(), 47);
    const bool quarter_turn = tag == 6 || tag == 8;
    // libvips keeps resolution in pixels per millimetre, hence the factor 25.4. The 300 dpi run
    // across the stored pixels; after a quarter turn that axis is the picture's height, so the
    // upright width must report 150.
    EXPECT_NEAR(written.xres() * 25.4, quarter_turn ? 150 : 300, 0.5);
    EXPECT_NEAR(written.yres() * 25.4, quarter_turn ? 300 : 150, 0.5);
    const void* packet = nullptr;
    std::size_t length = 0;
    ASSERT_EQ(vips_image_get_blob(written.get_image(), VIPS_META_XMP_NAME, &packet, &length), 0);
    // The pointer from vips_image_get_blob belongs to the image, so the packet is copied while
    // `written` is alive.
    const std::string written_xmp(static_cast<const char*>(packet), length);
    EXPECT_NE(written_xmp.find(R"(tiff:Orientation="1")"), std::string::npos) << written_xmp;
}

// These are the four orientations that are pure rotations. The test has a branch for 3, 6 and 8,
// so a mirrored one (2, 4, 5 or 7) would need its own way of preparing the stored picture before
// it could be listed.
INSTANTIATE_TEST_SUITE_P(exif, orientation, ::testing::Values(1, 3, 6, 8));

// An orientation only the XMP gives is not applied on reading (libvips reads it
// from EXIF and TIFF tags): the picture comes as stored, and its XMP still says so.
TEST(orientation_in_xmp_alone, is_neither_applied_nor_reset)
{
    VImage stored = pattern(48, 24, 3, u8, content::smooth);
    const std::string xmp =
        R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
        R"(<rdf:Description xmlns:tiff="http://ns.adobe.com/tiff/1.0/" tiff:Orientation="6"/></rdf:RDF></x:xmpmeta>)";
    vips_image_set_blob_copy(stored.get_image(), VIPS_META_XMP_NAME, xmp.data(), xmp.size());
    const std::string path = in_scratch("xmp_orientation.png"), out = in_scratch("xmp_orientation_out.png");
    stored.pngsave(path.c_str());
    const imageio::decoded read = imageio::read_colour(path, {});
    // Had the 6 in the XMP been applied, the picture would come back as 24 x 48.
    ASSERT_EQ(read.planes.dims(), (size{48, 24}));
    imageio::write_picture(out, compose_view(read.planes, {}), read.meta.get());
    const VImage written = VImage::new_from_file(out.c_str());
    const void* packet = nullptr;
    std::size_t length = 0;
    ASSERT_EQ(vips_image_get_blob(written.get_image(), VIPS_META_XMP_NAME, &packet, &length), 0);
    const std::string written_xmp(static_cast<const char*>(packet), length);
    EXPECT_NE(written_xmp.find(R"(tiff:Orientation="6")"), std::string::npos) << written_xmp;
}

// ---- Plates and pages -----------------------------------------------------

using plate_maker = std::function<void(const std::array<VImage, 3>& frames, const std::string& path)>;

struct plate_case {
    const char* name;
    int bands;
    VipsBandFormat format;
    // order[k] is the channel that the k-th frame from the top, or page k, belongs to.
    std::array<channel, 3> order;
    int extra_rows;  // rows below the three frames, which a plate drops
    const char* extension;
    // When set, the three frames are written as pages of one file; otherwise they form a single
    // tall picture.
    bool pages;
};

std::ostream& operator<<(std::ostream& o, const plate_case& c) { return o << c.name; }

const plate_case plate_cases[] = {
    {"tiff_grey16_bgr", 1, u16, {channel::blue, channel::green, channel::red}, 0, ".tif", false},
    {"png_grey_alpha8_rgb_remainder", 2, u8, {channel::red, channel::green, channel::blue}, 2, ".png", false},
    {"tiff_float_gbr", 1, f32, {channel::green, channel::blue, channel::red}, 1, ".tif", false},
    {"png_rgb16_by_luma", 3, u16, {channel::blue, channel::green, channel::red}, 0, ".png", false},
    {"tiff_three_pages16_rgb", 1, u16, {channel::red, channel::green, channel::blue}, 0, ".tif", true},
    {"tiff_three_pages8_bgr", 2, u8, {channel::blue, channel::green, channel::red}, 0, ".tif", true},
};

class plate : public ::testing::TestWithParam<plate_case> {};

TEST_P(plate, frames_come_as_stored_in_their_order)
{
    const plate_case& c = GetParam();
    std::array<VImage, 3> frames;
    // The frames share one pattern raised by 0, 3 and 6, so two frames exchanged by the reader
    // would show. The cast clips at the format's top, so an 8-bit 254 + 3 becomes 255; the
    // expected values are taken after it and include the clipping.
    for (int k = 0; k < 3; ++k) frames[k] = pattern(31, 17, c.bands, c.format).linear(1, k * 3).cast(c.format);
    VImage stacked = VImage::arrayjoin({frames[0], frames[1], frames[2]}, VImage::option()->set("across", 1));
    // embed adds the spare rows at the bottom. With two of them the height is 53, and 53 / 3 is
    // still 17; three would make 54, which divides evenly into frames of 18 rows, so a case has to
    // stay below that.
    if (c.extra_rows) stacked = stacked.embed(0, 0, 31, 3 * 17 + c.extra_rows);
    stacked = stacked.copy();
    // This field makes the TIFF writer cut the 51 rows into three pages of 17. It is set on a
    // fresh copy, so the joined image it came from is not altered.
    if (c.pages) stacked.set(VIPS_META_PAGE_HEIGHT, 17);
    const std::string path = in_scratch(std::string("plate_") + c.name + c.extension);
    stacked.write_to_file(path.c_str());
    imageio::read_options options;
    options.order = c.order;
    options.pages = c.pages;
    const imageio::decoded read = imageio::read_plate(path, options);
    EXPECT_EQ(read.planes.bits, expected_bits(c.format));
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        std::vector<double> expected = band_of(frames[k], 0);
        if (c.bands >= 3) {  // a colour plate's luma, rounded
            // The weights add up to 1000, and the 500 added before the floor rounds to the nearest
            // whole number. For 10, 20, 30 the sum is 2990 + 11740 + 3420 = 18150, plus 500 is
            // 18650, which gives 18.
            const std::vector<double> g = band_of(frames[k], 1), b = band_of(frames[k], 2);
            for (std::size_t i = 0; i < expected.size(); ++i)
                expected[i] = std::floor((299 * expected[i] + 587 * g[i] + 114 * b[i] + 500) / 1000);
        }
        EXPECT_EQ(samples_of(read.planes, c.order[k]), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(files, plate, ::testing::ValuesIn(plate_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A file of three pages.
std::string three_pages()
{
    const std::string path = in_scratch("three_pages.tif");
    // The second and third pages are the first raised by 1 and 2, so reading the wrong page gives
    // different samples instead of passing unnoticed.
    VImage pages = VImage::arrayjoin({pattern(20, 10, 3, u8), pattern(20, 10, 3, u8).linear(1, 1).cast(u8),
                                      pattern(20, 10, 3, u8).linear(1, 2).cast(u8)},
                                     VImage::option()->set("across", 1))
                       .copy();
    pages.set(VIPS_META_PAGE_HEIGHT, 10);
    pages.tiffsave(path.c_str());
    return path;
}

TEST(pages, a_multi_page_file_is_read_only_at_a_page_asked_for)
{
    const std::string path = three_pages();
    struct {
        std::optional<int> page;
        const char* refusal;  // empty: read
    } cases[] = {{std::nullopt, "it has 3 pages; choose one with --page N"},
                 {3, "page 3 is not one of them"},
                 {-1, "page -1 is not one of them"},
                 {1, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal);
        imageio::read_options options;
        options.page = c.page;
        // An empty refusal marks the case that must succeed. Pages count from 0, so in a file of
        // three the number 3 is already out of range and 1 is the second page.
        if (*c.refusal) {
            try {
                (void)imageio::read_colour(path, options);
                ADD_FAILURE() << "read";
            } catch (const error& e) {
                // rfind with a start position of 0 can match at the very beginning only, so this
                // checks that the message starts with the path.
                EXPECT_EQ(std::string(e.what()).rfind(path + ": ", 0), 0u) << e.what();
                EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
            }
        } else {
            const imageio::decoded read = imageio::read_colour(path, options);
            // The reference is the same page decoded by libvips directly, not the pattern it was
            // made from, so the check is about which page was picked.
            const VImage page = VImage::new_from_file(path.c_str(), VImage::option()->set("page", 1));
            EXPECT_EQ(samples_of(read.planes, channel::green), band_of(page, 1));
        }
    }
}

// libvips's JPEG 2000 reader counts resolution levels as pages; the file
// is still one picture.
TEST(pages, a_jpeg_2000_of_several_resolution_levels_is_one_picture)
{
    const std::string path = in_scratch("levels.jp2");
    const VImage written = pattern(300, 200, 3, u16);
    jp2(written, path);
    // The test means something only if the file really reports several pages. Should the writer
    // store a single level for this size, it stops here instead of passing without having tested
    // anything.
    ASSERT_GT(VImage::new_from_file(path.c_str()).get_int(VIPS_META_N_PAGES), 1);
    const imageio::decoded read = imageio::read_colour(path, {});
    EXPECT_EQ(samples_of(read.planes, channel::blue), band_of(written, 2));
}

// ---- Separate files -------------------------------------------------------

TEST(separate, three_files_of_mixed_depth_come_at_the_deepest)
{
    // The inputs differ in depth and in bands: 8-bit grey, 16-bit grey and 8-bit colour. The blue
    // file is the colour one, so its band 2 is what the blue channel must receive.
    const VImage red = pattern(23, 11, 1, u8), green = pattern(23, 11, 1, u16), blue = pattern(23, 11, 3, u8);
    per_channel<std::string> paths;
    paths[channel::red] = in_scratch("separate_red.png");
    paths[channel::green] = in_scratch("separate_green.tif");
    paths[channel::blue] = in_scratch("separate_blue.ppm");
    red.pngsave(paths[channel::red].c_str());
    green.tiffsave(paths[channel::green].c_str());
    blue.ppmsave(paths[channel::blue].c_str());
    const imageio::decoded read = imageio::read_separate(paths, {});
    EXPECT_EQ(read.planes.bits, 16);
    std::vector<double> red16 = band_of(red, 0), blue16 = band_of(blue, 2);
    // Raising 8 bits to 16 multiplies by 257, which maps 0 to 0 and 255 to 65535 exactly; a shift
    // by 8 bits would stop at 65280.
    for (double& v : red16) v *= 257;
    for (double& v : blue16) v *= 257;
    EXPECT_EQ(samples_of(read.planes, channel::red), red16);
    EXPECT_EQ(samples_of(read.planes, channel::green), band_of(green, 0));
    EXPECT_EQ(samples_of(read.planes, channel::blue), blue16);

    paths[channel::blue] = in_scratch("separate_small.png");
    // A blue file one column narrower than the others must be refused, with the message giving all
    // three paths and sizes so that the odd one can be found.
    pattern(22, 11, 1, u8).pngsave(paths[channel::blue].c_str());
    try {
        (void)imageio::read_separate(paths, {});
        ADD_FAILURE() << "read";
    } catch (const error& e) {
        EXPECT_NE(std::string(e.what()).find("differ in size: red " + paths[channel::red] + " is 23x11, green " +
                                             paths[channel::green] + " 23x11, blue " + paths[channel::blue] + " 22x11"),
                  std::string::npos)
            << e.what();
    }
}

// ---- Outputs --------------------------------------------------------------

struct output_case {
    const char* name;
    VipsBandFormat planes;  // the depth read
    const char* extension;
    VipsBandFormat stored;  // what the file holds
    // Zero also selects the varied pattern and a comparison by equality; anything above it selects
    // the smooth pattern, which a lossy format can keep close to.
    double tolerance;       // mean difference allowed (lossy)
};

std::ostream& operator<<(std::ostream& o, const output_case& c) { return o << c.name; }

// The depth read and the depth stored differ where the format holds 8 bits only, as in bmp_from16
// and jpeg_from16. The mixed spellings .tiff, .jpeg and .BMP show that the format is found by any
// of them.
const output_case output_cases[] = {
    {"png8", u8, ".png", u8, 0},        {"png16", u16, ".png", u16, 0},        {"tiff8", u8, ".tif", u8, 0},
    {"tiff16", u16, ".tiff", u16, 0},   {"tiff_float", f32, ".tif", f32, 0},   {"jp2_8", u8, ".jp2", u8, 0},
    {"jp2_16", u16, ".jp2", u16, 0},    {"fits_float", f32, ".fits", f32, 0},  {"bmp8", u8, ".bmp", u8, 0},
    {"bmp_from16", u16, ".BMP", u8, 0}, {"jpeg_from16", u16, ".jpg", u8, 1.5}, {"jpeg8", u8, ".jpeg", u8, 1.5},
    {"fits16", u16, ".fits", u16, 0},   {"fits8", u8, ".fits", u8, 0},
};

class output : public ::testing::TestWithParam<output_case> {};

TEST_P(output, keeps_the_depth_its_format_holds)
{
    const output_case& c = GetParam();
    const VImage source = pattern(40, 30, 3, c.planes, c.tolerance > 0 ? content::smooth : content::varied);
    // The input is a TIFF in all cases, because that format holds 8-bit, 16-bit and float samples
    // alike without loss.
    const std::string in = in_scratch(std::string("output_in_") + c.name + ".tif");
    source.tiffsave(in.c_str());
    const imageio::decoded read = imageio::read_colour(in, {});
    // No shifts: the composition is the picture less its last column and row. It replaces
    // a private file of that name, which stays private (whichever writer made the file).
    const std::string out = in_scratch(std::string("output_") + c.name + c.extension);
    // The temporary stream is destroyed at the end of the statement, so the old file is complete
    // and closed before its permissions are changed and it is replaced.
    std::ofstream(out) << "an older output";
    fs::permissions(out, fs::perms::owner_read | fs::perms::owner_write);
    imageio::write_picture(out, compose_view(read.planes, {}), read.meta.get());
    EXPECT_EQ(fs::status(out).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    // Decoded once (libvips's JPEG 2000 reader fails on a second decode of one image).
    const VImage written = VImage::new_from_file(out.c_str()).copy_memory();
    EXPECT_EQ(written.format(), c.stored);
    ASSERT_EQ(written.width(), 39);
    ASSERT_EQ(written.height(), 29);
    VImage expected = source.extract_area(0, 0, 39, 29);
    // Dividing by 257 maps 65535 to 255, and adding 0.5 before the truncating cast rounds to the
    // nearest: 1000 / 257 is 3.89, plus 0.5 is 4.39, which gives 4.
    if (c.planes == u16 && c.stored == u8) expected = expected.linear(1.0 / 257, 0.5).cast(u8);  // v * 255 / 65535
    for (int b = 0; b < 3; ++b) {
        SCOPED_TRACE(b);
        if (c.tolerance == 0)
            EXPECT_EQ(band_of(written, b), band_of(expected, b));
        else
            EXPECT_LT(mean_difference(band_of(written, b), band_of(expected, b)), c.tolerance);
    }
    EXPECT_TRUE(fs::is_regular_file(out));
    // A temporary file is named after its output with a dot and more letters behind, as in
    // out.png.XXXXXX, so a search for the output's path followed by a dot finds one that was not
    // removed or renamed.
    for (const auto& entry : fs::directory_iterator(scratch()))
        EXPECT_EQ(entry.path().string().find(out + "."), std::string::npos) << "left behind: " << entry.path();
}

INSTANTIATE_TEST_SUITE_P(formats, output, ::testing::ValuesIn(output_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(output_refusals, float_samples_only_into_formats_that_hold_them_and_unknown_names)
{
    const std::string in = in_scratch("refusal_float.tif");
    pattern(10, 10, 3, f32).tiffsave(in.c_str());
    const imageio::decoded read = imageio::read_colour(in, {});
    // The first four names belong to formats that are written elsewhere in these tests but cannot
    // hold float samples; the last two name no output format, .gif being one that is read but not
    // written.
    for (const char* name : {"float.png", "float.jpg", "float.bmp", "float.jp2", "unknown.gif", "none"}) {
        SCOPED_TRACE(name);
        const std::string out = in_scratch(name);
        EXPECT_THROW(imageio::write_picture(out, compose_view(read.planes, {}), read.meta.get()), error);
        EXPECT_FALSE(fs::exists(out));
    }
}

// ICC profile, resolution and EXIF travel from the input to the output
// unchanged, the profile embedded, not applied.
TEST(metadata, profile_and_resolution_are_carried_to_each_format_that_holds_them)
{
    VipsBlob* profile = VImage::profile_load("srgb");
    std::size_t length = 0;
    const void* data = vips_blob_get(profile, &length);
    const std::vector<unsigned char> icc(static_cast<const unsigned char*>(data),
                                         static_cast<const unsigned char*>(data) + length);
    // vips_blob_get returns a pointer into the blob, and the caller owns the blob, so it is
    // released here, after its bytes have been copied into `icc`.
    vips_area_unref(reinterpret_cast<VipsArea*>(profile));

    VImage source = pattern(30, 20, 3, u16).copy(VImage::option()->set("xres", 300 / 25.4)->set("yres", 150 / 25.4));
    vips_image_set_blob_copy(source.get_image(), VIPS_META_ICC_NAME, icc.data(), icc.size());
    source.set(VIPS_META_RESOLUTION_UNIT, "in");
    const std::string in = in_scratch("metadata_in.tif");
    source.tiffsave(in.c_str(), VImage::option()->set("resunit", VIPS_FOREIGN_TIFF_RESUNIT_INCH));
    const imageio::decoded read = imageio::read_colour(in, {});
    // libvips 8.14 writes JPEG 2000 without a profile (an enumerated sRGB
    // colour box only), and BMP and FITS without one.
    for (const char* extension : {".tif", ".png", ".jpg"}) {
        SCOPED_TRACE(extension);
        const std::string out = in_scratch(std::string("metadata_out") + extension);
        imageio::write_picture(out, compose_view(read.planes, {}), read.meta.get());
        const VImage written = VImage::new_from_file(out.c_str());
        ASSERT_NE(written.get_typeof(VIPS_META_ICC_NAME), 0u);
        const void* got = nullptr;
        std::size_t got_length = 0;
        ASSERT_EQ(vips_image_get_blob(written.get_image(), VIPS_META_ICC_NAME, &got, &got_length), 0);
        EXPECT_EQ(std::vector<unsigned char>(static_cast<const unsigned char*>(got),
                                             static_cast<const unsigned char*>(got) + got_length),
                  icc);
        // Some formats store whole units and cannot return the number exactly: PNG counts pixels
        // per metre, and 300 dpi becomes 11811 of them. Half a dot of tolerance absorbs that and
        // still tells 300 from 150, so exchanged axes would show.
        EXPECT_NEAR(written.xres() * 25.4, 300, 0.5);
        EXPECT_NEAR(written.yres() * 25.4, 150, 0.5);
        if (std::string(extension) == ".tif") {
            EXPECT_STREQ(written.get_string(VIPS_META_RESOLUTION_UNIT), "in");
        }
    }
    // BMP holds a resolution and no profile here.
    const std::string bmp = in_scratch("metadata_out.bmp");
    imageio::write_picture(bmp, compose_view(read.planes, {}), read.meta.get());
    const VImage written = VImage::new_from_file(bmp.c_str());
    EXPECT_NEAR(written.xres() * 25.4, 300, 0.5);
    EXPECT_NEAR(written.yres() * 25.4, 150, 0.5);
}

// ---- Refused inputs -------------------------------------------------------

struct probe_run {
    int status = -1;  // the exit status; -1: not exited
    std::string said;
    // Linux reports ru_maxrss in KiB, so no conversion is needed.
    long max_rss_kib = 0;
    double cpu_seconds = 0;
};

// Reads `path` in a process of its own and says how it went and what it cost.
probe_run probe(const std::vector<std::string>& arguments)
{
    int out[2];
    // Without a pipe the default result goes back, whose status of -1 matches none of the outcomes
    // the tests expect.
    if (::pipe(out) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(out[1], STDERR_FILENO);
        // execv takes pointers to non-const char but does not write through them, so the casts do
        // no harm. The array borrows the strings' memory and must end with a null pointer.
        std::vector<char*> argv{const_cast<char*>(IMAGEIO_PROBE)};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(IMAGEIO_PROBE, argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    probe_run r;
    char buffer[512];
    // The write end in this process is closed before the loop; otherwise read would wait for ever
    // instead of returning 0 once the child has ended. Reading to the end before wait4 matters
    // too: a child with more to say than the pipe holds would block, and neither process would
    // finish.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) r.said.append(buffer, std::size_t(n));
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    // Death by a signal is reported the way a shell does, as 128 plus its number, so SIGTERM (15)
    // gives 143. A probe that could not be started exits with 127.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    r.max_rss_kib = usage.ru_maxrss;
    // User and system time are added, seconds and microseconds apart. wait4 reports them for this
    // one child, so earlier probes do not count.
    r.cpu_seconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    while (!r.said.empty() && r.said.back() == '\n') r.said.pop_back();
    return r;
}

// A valid file of `extension`, `keep` of its bytes kept.
std::string cut_short(const std::string& extension, double keep)
{
    const std::string whole = in_scratch("whole" + extension), cut = in_scratch("cut" + extension);
    // Noise compresses badly, so the files stay large and most of their bytes are picture data.
    // The second band is the first inverted and the third is half of it plus 60, which makes three
    // different bands from one.
    VImage noise = VImage::gaussnoise(300, 200).cast(u8);
    noise = noise.bandjoin(noise.linear(-1, 255).cast(u8))
                .bandjoin(noise.linear(0.5, 60).cast(u8))
                .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    if (extension == ".bmp")
        bmp(noise, whole);
    else
        noise.write_to_file(whole.c_str());
    const auto size = fs::file_size(whole);
    // Several cases may use the same extension, so an earlier copy is replaced. The whole file
    // stays as it was and only the copy is shortened.
    fs::copy_file(whole, cut, fs::copy_options::overwrite_existing);
    fs::resize_file(cut, std::uintmax_t(double(size) * keep));
    return cut;
}

// The stream is a temporary that is destroyed at the end of the statement, so the bytes have been
// flushed by the time the caller uses the file.
void write_bytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The CRC-32 that PNG uses, computed bit by bit: the register starts as all ones and is inverted
// at the end.
std::uint32_t crc32(const unsigned char* p, std::size_t n)
{
    std::uint32_t c = 0xffffffffu;
    for (std::size_t k = 0; k < n; ++k) {
        c ^= p[k];
        // 0u - (c & 1) is all ones when the lowest bit is set and 0 otherwise, so the polynomial
        // is applied in the first case only, without a branch.
        for (int b = 0; b < 8; ++b) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1)));
    }
    return ~c;
}

// A PNG of 40 x 30 whose header claims width x height (its check sum mended).
std::string lying_png(std::uint32_t width, std::uint32_t height)
{
    const std::string path = in_scratch("lying_" + std::to_string(width) + ".png");
    pattern(40, 30, 3, u8).pngsave(path.c_str());
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(f)), {});
    // After the 8-byte signature come the chunk's length and the letters IHDR, so the width starts
    // at byte 16 and the height at 20, both big-endian: 30000 is stored as 00 00 75 30.
    for (int k = 0; k < 4; ++k) b[16 + k] = (width >> (24 - 8 * k)) & 0xff, b[20 + k] = (height >> (24 - 8 * k)) & 0xff;
    const std::uint32_t sum = crc32(b.data() + 12, 17);  // "IHDR" and its 13 bytes
    // The check sum follows the 17 bytes it covers, at 12 + 17 = 29. Were it left as written, a
    // reader could refuse the file for the sum and the claimed size would go untested.
    for (int k = 0; k < 4; ++k) b[29 + k] = (sum >> (24 - 8 * k)) & 0xff;
    f.seekp(0);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return path;
}

std::string lying_ppm()
{
    const std::string path = in_scratch("lying.ppm");
    // The header takes 3 + 12 + 6 = 21 bytes, so the file has 1021, the number the refusal must
    // quote. The picture it claims would need 30000 * 30000 * 6 bytes, some 5.4 GB.
    write_bytes(path, "P6\n30000 30000\n65535\n" + std::string(1000, '\x55'));
    return path;
}

std::string lying_bmp()
{
    const std::string path = in_scratch("lying.bmp");
    // 14 bytes of file header and 40 of picture header; with 1000 bytes of samples the file has
    // the 1054 that its refusal quotes.
    std::string h(54, '\0');
    const auto put = [&](int at, std::uint32_t v, int bytes) {
        for (int k = 0; k < bytes; ++k) h[std::size_t(at + k)] = char(v >> (8 * k));
    };
    h[0] = 'B', h[1] = 'M';
    // In order: the file's size, the offset of the samples, the size of the second header, width,
    // height and the number of planes, all little-endian. The size and offset are true, so the
    // claimed dimensions are what does not fit.
    put(2, 54 + 1000, 4), put(10, 54, 4), put(14, 40, 4), put(18, 30000, 4), put(22, 30000, 4), put(26, 1, 2);
    put(28, 24, 2);
    write_bytes(path, h + std::string(1000, '\x33'));
    return path;
}

std::string lying_tiff()
{
    const std::string path = in_scratch("lying.tif");
    pattern(20, 20, 1, u8).tiffsave(path.c_str());
    patch_tiff_tag(path, 256, 30000);  // ImageWidth
    patch_tiff_tag(path, 257, 30000);  // ImageLength
    // RowsPerStrip is raised together with the height, so that the claimed 30000 rows still count
    // as a single strip.
    patch_tiff_tag(path, 278, 30000);  // RowsPerStrip
    return path;
}

// A TIFF of three samples that says they are not RGB (PhotometricInterpretation:
// 5, inks; 9, ICC Lab), and one in CMYK.
std::string tiff_of_samples(int photometric)
{
    const std::string path = in_scratch("photometric_" + std::to_string(photometric) + ".tif");
    pattern(20, 20, 3, u8).tiffsave(path.c_str());
    // The samples stay ordinary and the tag alone changes, so a refusal can only come from looking
    // at what the file says about them.
    patch_tiff_tag(path, 262, std::uint32_t(photometric));
    return path;
}

std::string cmyk_tiff()
{
    const std::string path = in_scratch("cmyk.tif");
    pattern(20, 20, 4, u8)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_CMYK))
        .tiffsave(path.c_str());
    return path;
}

// A GIF of 40 x 30 whose frame claims 30000 x 30000 pixels.
std::string lying_gif()
{
    const std::string path = in_scratch("lying.gif");
    gif(pattern(40, 30, 3, u8, content::few_colours), path);
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(f)), {});
    // Byte 10 holds the flags: the top bit says that a global palette follows the 13 bytes of
    // headers, and the low three bits n give its size of 2^(n + 1) colours of 3 bytes. For n = 1
    // that is 3 << 2 = 12 bytes.
    const std::size_t palette = b[10] & 0x80 ? 3u << ((b[10] & 7) + 1) : 0;
    std::size_t at = 13 + palette;
    while (at < b.size() && b[at] == 0x21) {  // extensions before the frame
        // Skips the introducer and the label. What follows is a chain of blocks, each led by its
        // length, so the next loop hops from length to length until it meets the 0 that ends the
        // chain.
        at += 2;
        while (at < b.size() && b[at] != 0) at += b[at] + 1u;
        ++at;
    }
    if (at + 9 > b.size() || b[at] != 0x2c) return path;  // no frame found: the test then fails
    // The frame's descriptor is one marker byte, then left, top, width and height in two bytes
    // each, which puts the last two at 5 and 7. They are little-endian: 30000 is stored as 30 75.
    for (const std::size_t field : {at + 5, at + 7}) b[field] = 30000 & 0xff, b[field + 1] = 30000 >> 8;
    f.seekp(0);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return path;
}

// A JPEG 2000 file of 40 x 30 whose headers claim 30000 x 30000 pixels.
std::string lying_jp2()
{
    const std::string path = in_scratch("lying.jp2");
    jp2(pattern(40, 30, 3, u8), path);
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    std::string b((std::istreambuf_iterator<char>(f)), {});
    const auto put = [&](std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k) b[at + k] = char(v >> (24 - 8 * k));
    };
    // The size is stored twice, in the container's ihdr box and in the codestream's SIZ segment,
    // which starts with the marker FF 51. Both are changed so that the two agree and the file is
    // not refused for a mere contradiction.
    const std::size_t header = b.find("ihdr"), size = b.find("\xff\x51");
    if (header == std::string::npos || size == std::string::npos) return path;
    put(header + 4, 30000), put(header + 8, 30000);  // height, width
    // The marker, the segment's length and its capabilities take two bytes each, so the width
    // starts 6 bytes after the marker and the height 10.
    put(size + 6, 30000), put(size + 10, 30000);     // Xsiz, Ysiz
    f.seekp(0);
    f.write(b.data(), std::streamsize(b.size()));
    return path;
}

// Opening a FIFO to read waits for a writer, and there is none here, so a reader that opened the
// path before checking its kind would hang instead of refusing it.
std::string fifo()
{
    const std::string path = in_scratch("input.fifo");
    ::mkfifo(path.c_str(), 0600);
    return path;
}

std::string folder()
{
    const std::string path = in_scratch("a_folder.png");
    fs::create_directories(path);
    return path;
}

std::string text_file()
{
    const std::string path = in_scratch("text.png");
    write_bytes(path, "these are words, not a picture\n");
    return path;
}

std::string unreadable()
{
    const std::string path = in_scratch("unreadable.png");
    pattern(10, 10, 3, u8).pngsave(path.c_str());
    // The folder's permissions, not the file's, decide whether it can be deleted, so the cleanup
    // at the end still works. Root could read it regardless, which is why this case runs in the
    // probe's unprivileged mode.
    fs::permissions(path, fs::perms::none);
    return path;
}

struct refusal_case {
    const char* name;
    // The table is built before main runs, when the scratch folder does not exist yet, so it
    // stores functions that make the files and the test calls them.
    std::function<std::string()> make;
    const char* reason;         // part of the message after "PATH: "
    const char* mode = "read";  // the probe's
};

std::ostream& operator<<(std::ostream& o, const refusal_case& c) { return o << c.name; }

// An empty reason leaves the wording open: the search for an empty string succeeds on any message,
// and the checks on status, path and cost still apply.
const refusal_case refusal_cases[] = {
    {"truncated_png", [] { return cut_short(".png", 0.6); }, "damaged"},
    {"truncated_tiff", [] { return cut_short(".tif", 0.6); }, ""},
    {"truncated_jpeg", [] { return cut_short(".jpg", 0.6); }, "damaged"},
    {"truncated_bmp", [] { return cut_short(".bmp", 0.6); }, "more than its"},
    {"truncated_gif", [] { return cut_short(".gif", 0.6); }, ""},
    {"truncated_jp2", [] { return cut_short(".jp2", 0.6); }, ""},
    {"lying_png", [] { return lying_png(30000, 30000); }, ""},
    {"png_beyond_max_pixels", [] { return lying_png(40000, 40000); }, "a channel may have"},
    {"lying_ppm", lying_ppm, "more than its 1021 bytes can hold"},
    {"lying_bmp", lying_bmp, "more than its 1054 bytes can hold"},
    {"lying_tiff", lying_tiff, ""},
    {"cmyk_tiff", cmyk_tiff, "a picture in CMYK, Lab or XYZ"},
    {"ink_tiff", [] { return tiff_of_samples(5); }, "a TIFF whose samples are neither grey nor RGB"},
    {"icc_lab_tiff", [] { return tiff_of_samples(9); }, "a TIFF whose samples are neither grey nor RGB"},
    {"lying_gif", lying_gif, "bytes can code"},
    {"lying_jp2", lying_jp2, "bytes can code"},
    {"missing", [] { return in_scratch("missing.png"); }, "cannot open: No such file or directory"},
    {"unreadable", unreadable, "cannot open: Permission denied", "read-unprivileged"},
    {"fifo", fifo, "not a regular file"},
    {"folder", folder, "not a regular file"},
    {"not_a_picture", text_file, "not a picture that can be read"},
};

class refused : public ::testing::TestWithParam<refusal_case> {};

#ifdef __SANITIZE_ADDRESS__
// AddressSanitizer keeps freed memory aside for a while: errors' small
// allocations add up to more resident memory than they hold.
constexpr long memory_allowance_kib = 32 * 1024;
#else
// The allowance is for what a refusal takes beyond the baseline. A claimed 30000 x 30000 picture
// with three 8-bit samples would fill about 2.7 GB, so decoding into a buffer of that size goes
// far past it.
constexpr long memory_allowance_kib = 8 * 1024;
#endif

// Refused naming the file, at the cost of a small file: a few MiB and well
// under a second of processor time beyond what starting libvips takes.
TEST_P(refused, naming_the_file_cheaply)
{
    // Measured once, by the first case that runs in this process, and shared by the rest. It reads
    // a small valid picture, so what starting the probe and libvips costs is taken out of the
    // comparison.
    static const probe_run baseline = [] {
        const std::string small = in_scratch("baseline.png");
        pattern(40, 30, 3, u8).pngsave(small.c_str());
        return probe({"read", small});
    }();
    ASSERT_EQ(baseline.status, 0) << baseline.said;
    const refusal_case& c = GetParam();
    const std::string path = c.make();
    const probe_run r = probe({c.mode, path});
    // 1 is the probe's status for a refusal. A file that was read gives 0, a misuse 2 and a crash
    // 128 or more, so this also tells a clean refusal from a reader that died.
    EXPECT_EQ(r.status, 1) << r.said;
    EXPECT_EQ(r.said.rfind(path + ": ", 0), 0u) << r.said;
    EXPECT_NE(r.said.find(c.reason), std::string::npos) << r.said;
    EXPECT_LT(r.max_rss_kib - baseline.max_rss_kib, memory_allowance_kib) << r.said;
    EXPECT_LT(r.cpu_seconds, baseline.cpu_seconds + 0.5) << r.said;
}

INSTANTIATE_TEST_SUITE_P(inputs, refused, ::testing::ValuesIn(refusal_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(refused_outputs, a_fifo_or_a_device_is_left_as_it_is)
{
    const std::string in = in_scratch("for_special_outputs.png");
    pattern(10, 10, 3, u8).pngsave(in.c_str());
    const imageio::decoded read = imageio::read_colour(in, {});
    // The name ends in .png, so its extension gives no ground for refusal and only the kind of
    // file is left as one.
    const std::string pipe = in_scratch("output.fifo.png");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& out : {pipe, std::string("/dev/null")}) {
        SCOPED_TRACE(out);
        try {
            imageio::write_picture(out, compose_view(read.planes, {}), read.meta.get());
            ADD_FAILURE() << "written";
        } catch (const error& e) {
            // /dev/null has no extension at all and is still expected to be refused for its kind,
            // so that check has to come before the one on the format.
            EXPECT_EQ(std::string(e.what()), out + ": cannot write: not a regular file");
        }
    }
    // A writer that renamed a finished temporary file over the path would have replaced the FIFO
    // with a regular file.
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// A full file system: the system's own words, and nothing left behind.
TEST(refused_outputs, a_full_disc_says_so_and_leaves_no_temporary_file)
{
    const std::string small = in_scratch("small_disc");
    fs::create_directories(small);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "no tmpfs to fill here";
    // The destructor unmounts however the test ends, a failed ASSERT included. It must happen
    // before the scratch folder is deleted, because a mounted folder cannot be removed.
    const struct unmount {
        std::string at;
        ~unmount() { ::umount(at.c_str()); }
    } unmount_after{small};
    const std::string in = in_scratch("too_big_for_the_disc.tif");
    // The composed picture is 299 x 299 with three 16-bit samples, 536406 bytes. That is far more
    // than 64 KiB but just over 512 KiB (524288), so on the larger disc the space runs out close
    // to the end of the file.
    pattern(300, 300, 3, u16).tiffsave(in.c_str());
    const imageio::decoded read = imageio::read_colour(in, {});
    // Each format on a disc far too small; FITS also on one that fills only as the file
    // is closed, when its writer writes out the last of it and says nothing of a failure.
    const struct {
        const char *disc, *name, *said;
    } cases[] = {{"size=64k", "full.tif", ""},
                 {"size=64k", "full.png", ""},
                 {"size=64k", "full.bmp", ""},
                 {"size=64k", "full.fits", ""},
                 {"size=512k", "full.fits", "the file was cut short as it was closed"}};
    for (const auto& [disc, name, said] : cases) {
        SCOPED_TRACE(std::string(name) + " on " + disc);
        // Remounting changes the size limit and keeps the contents, so each round relies on the
        // one before having left the disc empty.
        ASSERT_EQ(::mount("tmpfs", small.c_str(), "tmpfs", MS_REMOUNT, disc), 0);
        try {
            imageio::write_picture(small + "/" + name, compose_view(read.planes, {}), read.meta.get());
            ADD_FAILURE() << "written";
        } catch (const error& e) {
            EXPECT_EQ(std::string(e.what()).rfind(small + "/" + name + ": ", 0), 0u) << e.what();
            EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(said), std::string::npos) << e.what();
        }
        EXPECT_TRUE(fs::is_empty(small));
    }
}

// ---- Interruption ---------------------------------------------------------

TEST(interruption, removes_the_temporary_file_and_names_the_input)
{
    for (const int signal_number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal_number);
        // The letters XXXXXX are not replaced here: the probe creates a file of exactly this name
        // and refuses to open an existing one. The second signal therefore depends on the first
        // having removed it.
        const std::string temporary = in_scratch("interrupted.tif.XXXXXX");
        const probe_run r = probe({"interrupt", std::to_string(signal_number), temporary, "scans/plate 7.tif"});
        // probe() gives 128 plus the number whether the child died of the signal or exited with
        // that status, so either way of ending is accepted.
        EXPECT_EQ(r.status, 128 + signal_number);
        EXPECT_EQ(r.said, "zorvane-align: interrupted while working on scans/plate 7.tif");
        EXPECT_FALSE(fs::exists(temporary));
    }
}

TEST(interruption, during_a_write_leaves_neither_temporary_file_nor_output)
{
    for (const int signal_number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal_number);
        const std::string folder = in_scratch("interrupted_write_" + std::to_string(signal_number));
        fs::create_directories(folder);
        const probe_run r = probe({"interrupt-write", std::to_string(signal_number), folder});
        // Had the picture been written whole before the signal arrived, the probe would exit with
        // 3 and fail here, instead of letting an interruption that came too late count as a
        // success.
        EXPECT_EQ(r.status, 128 + signal_number);
        EXPECT_EQ(r.said, "zorvane-align: interrupted while working on plate.tif");
        // The folder belongs to this signal's run alone, so its being empty covers both the
        // finished out.png and any temporary file beside it.
        EXPECT_TRUE(fs::is_empty(folder));
    }
}

// ---- Names ----------------------------------------------------------------

TEST(names, extensions_and_their_formats)
{
    // The extension keeps the case it was written in, while the format is the same for all
    // spellings. A dot in a folder's name or at the start of a file's name begins no extension,
    // and an empty format stands for one that cannot be written.
    const struct {
        const char* path;
        const char* extension;
        const char* format;
    } cases[] = {{"a/b.TIF", ".TIF", "tiff"},
                 {"b.tiff", ".tiff", "tiff"},
                 {"x.Png", ".Png", "png"},
                 {"x.jpeg", ".jpeg", "jpeg"},
                 {"x.JPG", ".JPG", "jpeg"},
                 {"x.bmp", ".bmp", "bmp"},
                 {"x.jp2", ".jp2", "jp2"},
                 {"x.FITS", ".FITS", "fits"},
                 {"x.gif", ".gif", ""},
                 {"dir.d/name", "", ""},
                 {".hidden", "", ""},
                 {"dir/.hidden", "", ""},
                 {"dir/.hidden.png", ".png", "png"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(imageio::extension_of(c.path), c.extension);
        EXPECT_EQ(imageio::format_of_extension(imageio::extension_of(c.path)), c.format);
    }
}

}  // namespace
