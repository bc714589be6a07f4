#include "imageio/image_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <random>
#include <string_view>
#include <type_traits>
#include <vector>
#include <vips/vips8>

#include "core/errors.h"
#include "core/posix_file.h"
#include "imageio/interruption.h"
#include "imageio/vips_save.h"
#include "planes/plate.h"

namespace zorv::imageio {

struct metadata {
    std::vector<unsigned char> icc, exif, xmp;
    double xres = 0, yres = 0;    // pixels per millimetre, as libvips keeps them; 0: none
    std::string resolution_unit;  // TIFF's "in" or "cm"; empty: none
    bool turned = false;          // whether the picture was turned upright as read
};

namespace {

using vips::VError;
using vips::VImage;
using vips::VOption;
using vips::VSource;
using vips::VTarget;

[[noreturn]] void fail_on(const std::string& path, const std::string& what) { fail(path + ": " + what); }

// libvips's message, its lines joined, and its buffer cleared for the next.
std::string vips_text(const char* what)
{
    std::string text(what);
    vips_error_clear();
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    std::replace(text.begin(), text.end(), '\n', ';');
    return text.empty() ? "libvips gave no reason" : text;
}

std::string dims_text(std::int64_t width, std::int64_t height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

// libvips loads every module it was built with as it starts (PDF, HEIF, JPEG
// XL, OpenSlide, ImageMagick), a third of a short run's start, when only
// ImageMagick's is ever used here, for BMP. libvips looks for its modules under
// the prefix VIPSHOME names: under /dev/null, which no one can make a folder,
// it finds none. Its own messages go untranslated (their catalogue is looked
// for there too), which the texts here expect anyway.
std::optional<std::string>& users_vipshome()
{
    static std::optional<std::string> home;
    return home;
}

void start_without_modules(const char* argv0)
{
    if (const char* own = std::getenv("VIPSHOME")) users_vipshome() = own;
    ::setenv("VIPSHOME", "/dev/null", 1);
    const int failed = VIPS_INIT(argv0);
    if (users_vipshome())
        ::setenv("VIPSHOME", users_vipshome()->c_str(), 1);
    else
        ::unsetenv("VIPSHOME");
    if (failed) fail("libvips: " + vips_text(vips_error_buffer()));
}

// Where libvips keeps its modules: as it would look itself, under the user's
// VIPSHOME where one is set, then where it was installed; named by the
// version of the library running, not the one built against.
std::vector<std::string> modules_folders()
{
    const std::string name = "/vips-modules-" + std::to_string(vips_version(0)) + "." + std::to_string(vips_version(1));
    std::vector<std::string> folders;
    if (users_vipshome()) folders.push_back(*users_vipshome() + "/lib" + name);
    folders.push_back(ZORV_VIPS_LIBDIR + name);
    return folders;
}

// ImageMagick's module, loaded the first time a BMP is read or written
// (where libvips has it built in, there is nothing to load); `operation` the
// one about to be used (magickload_buffer, magicksave_buffer).
void need_bmp_codec(const std::string& path, const char* operation)
{
    static const std::string failure = []() -> std::string {
        if (vips_type_find("VipsOperation", "magickload_buffer") != 0 ||
            vips_type_find("VipsOperation", "magicksave_buffer") != 0)
            return {};
        std::string why;
        for (const std::string& folder : modules_folders()) {
            if (GModule* module = g_module_open((folder + "/vips-magick.so").c_str(), G_MODULE_BIND_LAZY)) {
                g_module_make_resident(module);
                return {};
            }
            why = g_module_error();
        }
        return "libvips's ImageMagick module cannot be loaded (" + why + ")";
    }();
    if (!failure.empty()) fail_on(path, "cannot read or write BMP: " + failure);
    if (vips_type_find("VipsOperation", operation) == 0)
        fail_on(path, std::string("cannot read or write BMP: this libvips has no ") + operation);
}

// ---- Inputs -------------------------------------------------------------

// An input opened once, without waiting (a FIFO or a device would hold an
// open or a read forever), and refused unless it is a regular file. libvips
// reads from this descriptor, never from the name again.
struct input_file {
    std::string path;
    file_descriptor fd;
    std::uint64_t bytes = 0;
    char signature[16] = {};

    explicit input_file(const std::string& name)
        : path(name), fd(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY))
    {
        if (fd.get() < 0) fail_on(path, std::string("cannot open: ") + std::strerror(errno));
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) fail_on(path, std::string("cannot open: ") + std::strerror(errno));
        if (!S_ISREG(st.st_mode)) fail_on(path, "not a regular file");
        bytes = std::uint64_t(st.st_size);
        if (::pread(fd.get(), signature, sizeof signature, 0) < 0)
            fail_on(path, std::string("cannot read: ") + std::strerror(errno));
    }
    [[nodiscard]] bool bmp() const { return signature[0] == 'B' && signature[1] == 'M'; }
    [[nodiscard]] bool pnm() const { return signature[0] == 'P' && std::strchr("123456fF", signature[1]); }
    // A JP2 file's signature box, or a bare codestream's SOC and SIZ markers.
    [[nodiscard]] bool jp2() const
    {
        return std::memcmp(signature, "\0\0\0\x0cjP  \r\n\x87\n", 12) == 0 ||
               std::memcmp(signature, "\xff\x4f\xff\x51", 4) == 0;
    }
    [[nodiscard]] bool fits() const { return std::memcmp(signature, "SIMPLE  =", 9) == 0; }
};

std::uint32_t little_endian(const unsigned char* p, int bytes)
{
    std::uint32_t v = 0;
    for (int k = bytes - 1; k >= 0; --k) v = v << 8 | p[k];
    return v;
}

// A BMP's header against the file's size, before ImageMagick (libvips's BMP
// reader) allocates what the header claims: uncompressed rows must all be in
// the file, and run-length coded ones (BI_RLE8, BI_RLE4) can code at most
// 255 pixels in 2 bytes. Other compressions are left to the reader and
// max_pixels.
void check_bmp_header(const input_file& in, std::int64_t max_pixels)
{
    unsigned char h[54] = {};
    const ssize_t got = ::pread(in.fd.get(), h, sizeof h, 0);
    if (got < 26) fail_on(in.path, "a BMP file cut short in its header");
    const std::uint32_t data_offset = little_endian(h + 10, 4), header_size = little_endian(h + 14, 4);
    std::int64_t width = 0, height = 0;
    std::uint32_t bits = 0, compression = 0;
    if (header_size == 12) {  // OS/2 1.x
        width = little_endian(h + 18, 2), height = little_endian(h + 20, 2), bits = little_endian(h + 24, 2);
    } else {
        if (got < 34) fail_on(in.path, "a BMP file cut short in its header");
        width = std::int32_t(little_endian(h + 18, 4)), height = std::int32_t(little_endian(h + 22, 4));
        bits = little_endian(h + 28, 2), compression = little_endian(h + 30, 4);
    }
    height = std::abs(height);  // negative: rows top to bottom
    if (width <= 0 || height <= 0 || bits == 0 || bits > 32)
        fail_on(in.path, "not a BMP picture its reader takes (size " + dims_text(width, height) + ", " +
                             std::to_string(bits) + " bits a pixel)");
    if (width * height > max_pixels)
        fail_on(in.path, "its header claims " + dims_text(width, height) + " pixels, more than the " +
                             std::to_string(max_pixels) + " a channel may have");
    const std::int64_t data = std::int64_t(in.bytes) - std::int64_t(data_offset);
    const std::int64_t row = (width * bits + 31) / 32 * 4;
    const bool uncompressed = compression == 0 || compression == 3 || compression == 6;
    const bool run_length = compression == 1 || compression == 2;
    // The last row's padding may be missing.
    if ((uncompressed && data < row * (height - 1) + (width * bits + 7) / 8) ||
        (run_length && data * 128 < width * height))
        fail_on(in.path, "its header claims " + dims_text(width, height) + " pixels, more than its " +
                             std::to_string(in.bytes) + " bytes can hold");
}

// A file claiming far more samples than its bytes can code (see open_page).
bool more_than_bytes_can_code(std::int64_t samples, std::uint64_t bytes)
{
    return samples > 2048 * std::int64_t(bytes) + (std::int64_t{1} << 20);
}

std::uint32_t big_endian(const unsigned char* p, int bytes)
{
    std::uint32_t v = 0;
    for (int k = 0; k < bytes; ++k) v = v << 8 | p[k];
    return v;
}

// A JPEG 2000 codestream's size header (SIZ) against the file's size, before
// OpenJPEG allocates a structure for every tile the header claims: each tile
// takes at least a 14-byte tile-part header. Files whose SIZ lies beyond
// their first 4 KiB are left to the reader.
void check_jp2_header(const input_file& in, std::int64_t max_pixels)
{
    unsigned char head[4096] = {};
    const ssize_t got = ::pread(in.fd.get(), head, sizeof head, 0);
    for (ssize_t k = 0; k + 4 + 38 <= got; ++k) {
        if (!(head[k] == 0xff && head[k + 1] == 0x4f && head[k + 2] == 0xff && head[k + 3] == 0x51)) continue;
        const unsigned char* siz = head + k + 4;  // Lsiz, Rsiz, Xsiz, Ysiz, XOsiz, YOsiz, XTsiz, YTsiz, .., Csiz
        const std::int64_t width = std::int64_t(big_endian(siz + 4, 4)) - big_endian(siz + 12, 4);
        const std::int64_t height = std::int64_t(big_endian(siz + 8, 4)) - big_endian(siz + 16, 4);
        const std::int64_t tile_width = std::max<std::uint32_t>(1, big_endian(siz + 20, 4));
        const std::int64_t tile_height = std::max<std::uint32_t>(1, big_endian(siz + 24, 4));
        const std::int64_t components = big_endian(siz + 36, 2);
        if (width <= 0 || height <= 0) fail_on(in.path, "a JPEG 2000 file whose header gives no size");
        // Sides up to 2^32 each: their products are taken in double, which cannot overflow.
        const double pixels = double(width) * double(height);
        const double tiles =
            std::ceil(double(width) / double(tile_width)) * std::ceil(double(height) / double(tile_height));
        if (pixels > double(max_pixels))
            fail_on(in.path, "its header claims " + dims_text(width, height) + " pixels, more than the " +
                                 std::to_string(max_pixels) + " a channel may have");
        const double samples = std::min(pixels * double(components), 9e18);
        if (tiles * 14 > double(in.bytes) || more_than_bytes_can_code(std::int64_t(samples), in.bytes)) {
            const std::string tile_count = tiles < 9e18 ? std::to_string(std::int64_t(tiles)) : "countless";
            fail_on(in.path, "its header claims " + dims_text(width, height) + " pixels in " + tile_count +
                                 (tiles == 1 ? " tile" : " tiles") + ", more than its " + std::to_string(in.bytes) +
                                 " bytes can code");
        }
        return;
    }
}

// A PGM/PPM/PBM/PFM map's samples against the file's size: binary samples
// take their bytes, plain-text ones at least two characters (one for PBM's
// bits).
void check_pnm_size(const input_file& in, const VImage& header)
{
    const std::int64_t samples = std::int64_t(header.width()) * header.height() * header.bands();
    const char kind = in.signature[1];
    std::int64_t least = 0;
    switch (kind) {
    case '1': least = samples; break;
    case '2':
    case '3': least = 2 * samples - 1; break;
    case '4': least = (std::int64_t(header.width()) + 7) / 8 * header.height(); break;
    case 'f':
    case 'F': least = 4 * samples; break;
    default: least = samples * (header.format() == VIPS_FORMAT_UCHAR ? 1 : 2); break;
    }
    if (least > std::int64_t(in.bytes))
        fail_on(in.path, "its header claims " + dims_text(header.width(), header.height()) + " pixels, more than its " +
                             std::to_string(in.bytes) + " bytes can hold");
}

// The readers we hand files to, by libvips's class name: the formats archives
// hold, not every format libvips's modules bring (a PDF or an SVG is no scan).
bool taken_reader(std::string_view name)
{
    static constexpr std::string_view taken[] = {"VipsForeignLoadPngSource",  "VipsForeignLoadJpegSource",
                                                 "VipsForeignLoadTiffSource", "VipsForeignLoadNsgifSource",
                                                 "VipsForeignLoadPpmSource",  "VipsForeignLoadJp2kSource",
                                                 "VipsForeignLoadFitsSource", "VipsForeignLoadWebpSource"};
    return std::find(std::begin(taken), std::end(taken), name) != std::end(taken);
}

// One page of an input as libvips decodes it on demand, top to bottom once
// (sequential access), refused at the first damaged or missing data.
struct loaded {
    std::vector<char> bytes;  // a BMP's contents, which the image reads (destroyed after it)
    VImage image;
};

VOption* load_options(std::optional<int> page)
{
    VOption* options = VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", VIPS_FAIL_ON_TRUNCATED);
    if (page) options->set("page", *page);
    return options;
}

void load(const input_file& in, std::optional<int> page, loaded& out)
{
    try {
        if (in.bmp()) {
            need_bmp_codec(in.path, "magickload_buffer");
            if (out.bytes.empty()) {
                out.bytes.resize(in.bytes);
                for (std::size_t done = 0; done < out.bytes.size();) {
                    const ssize_t n =
                        ::pread(in.fd.get(), out.bytes.data() + done, out.bytes.size() - done, off_t(done));
                    if (n < 0 && errno == EINTR) continue;
                    if (n <= 0)
                        fail_on(in.path, std::string("cannot read: ") + (n < 0 ? std::strerror(errno) : "it shrank"));
                    done += std::size_t(n);
                }
            }
            out.image = VImage::new_from_buffer(out.bytes.data(), out.bytes.size(), "", load_options(page));
            return;
        }
        if (in.fits()) {
            // cfitsio opens files by name: the descriptor's, which names
            // the file opened and checked above whatever the path names now.
            const std::string own = "/proc/self/fd/" + std::to_string(in.fd.get());
            out.image = VImage::fitsload(own.c_str(), load_options(page));
            return;
        }
        VSource source = VSource::new_from_descriptor(in.fd.get());
        const char* reader = vips_foreign_find_load_source(source.get_source());
        if (!reader) fail_on(in.path, "not a picture that can be read (" + vips_text(vips_error_buffer()) + ")");
        if (!taken_reader(reader)) {
            vips_error_clear();
            fail_on(in.path, std::string("not a picture format that is taken (") +
                                 vips_nickname_find(g_type_from_name(reader)) + ")");
        }
        out.image = VImage::new_from_source(source, "", load_options(page));
    } catch (const VError& e) {
        fail_on(in.path, "not a picture that can be read (" + vips_text(e.what()) + ")");
    }
}

int int_field(const VImage& image, const char* name, int otherwise)
{
    return image.get_typeof(name) != 0 ? image.get_int(name) : otherwise;
}

// The pages of a file: TIFF's directories, GIF's and WebP's frames. (The
// JPEG 2000 reader counts its resolution levels as pages: one picture.)
int page_count(const VImage& image)
{
    if (image.get_typeof(VIPS_META_LOADER) == 0) return 1;
    const std::string_view loader = image.get_string(VIPS_META_LOADER);
    if (!loader.starts_with("tiff") && !loader.starts_with("gif") && !loader.starts_with("webp")) return 1;
    return int_field(image, VIPS_META_N_PAGES, 1);
}

// How much of a picture one channel takes.
enum class channel_share { whole, frame };

std::int64_t channel_pixels(std::int64_t width, std::int64_t height, channel_share share)
{
    return width * (share == channel_share::frame ? height / 3 : height);
}

// The page asked for (nothing for a single page file read whole), after
// refusing a page that is not there and a multi-page file where no page was
// chosen.
std::optional<int> page_to_read(const input_file& in, int pages, const read_options& options)
{
    if (options.page && (*options.page < 0 || *options.page >= pages))
        fail_on(in.path, "it has " + std::to_string(pages) + (pages == 1 ? " page" : " pages") + "; page " +
                             std::to_string(*options.page) + " is not one of them (the first is 0)");
    if (pages > 1 && !options.page)
        fail_on(in.path, "it has " + std::to_string(pages) + " pages; choose one with --page N (0 the first)" +
                             (pages == 3 ? ", or read them as the three channels with --pages" : ""));
    return pages > 1 ? options.page : std::nullopt;
}

// An EXIF block with its first directory's XResolution and YResolution
// exchanged, for a picture turned a quarter turn (each resolution goes with its
// axis): the two entries' places of their values swapped, nothing else
// touched. A block not read whole as such (another layout, cut short) is left
// as it is.
std::vector<unsigned char> resolutions_swapped(std::vector<unsigned char> exif)
{
    const std::size_t base = exif.size() >= 6 && std::memcmp(exif.data(), "Exif\0\0", 6) == 0 ? 6 : 0;
    auto fits = [&exif](std::size_t at, std::size_t n) { return at <= exif.size() && n <= exif.size() - at; };
    if (!fits(base, 8)) return exif;
    const bool little = exif[base] == 'I' && exif[base + 1] == 'I', big = exif[base] == 'M' && exif[base + 1] == 'M';
    if (!little && !big) return exif;
    auto u16 = [&](std::size_t at) {
        return little ? unsigned(exif[at]) | unsigned(exif[at + 1]) << 8
                      : unsigned(exif[at]) << 8 | unsigned(exif[at + 1]);
    };
    auto u32 = [&](std::size_t at) {
        return little ? u16(at) | std::uint32_t(u16(at + 2)) << 16 : std::uint32_t(u16(at)) << 16 | u16(at + 2);
    };
    if (u16(base + 2) != 42) return exif;
    const std::size_t directory = base + std::size_t(u32(base + 4));
    if (!fits(directory, 2)) return exif;
    const std::size_t entries = u16(directory);
    if (!fits(directory + 2, entries * 12)) return exif;
    std::optional<std::size_t> x, y;  // where each entry keeps its value's place
    for (std::size_t k = 0; k < entries; ++k) {
        const std::size_t entry = directory + 2 + 12 * k;
        const bool one_rational = u16(entry + 2) == 5 && u32(entry + 4) == 1;
        if (one_rational && u16(entry) == 0x011A) x = entry + 8;
        if (one_rational && u16(entry) == 0x011B) y = entry + 8;
    }
    if (x && y)
        std::swap_ranges(exif.begin() + std::ptrdiff_t(*x), exif.begin() + std::ptrdiff_t(*x + 4),
                         exif.begin() + std::ptrdiff_t(*y));
    return exif;
}

// Loads one page and refuses it, before its data is read, where its header
// claims more than a channel may have or more than the file can hold;
// brings it upright (EXIF orientation) and keeps its metadata.
struct page_read {
    loaded source;
    VImage image;  // upright, bands and sample type as stored
    std::shared_ptr<metadata> meta;
};

void open_page(const input_file& in, std::optional<int> page, channel_share share, const read_options& options,
               page_read& out)
{
    if (in.bmp()) check_bmp_header(in, options.max_pixels);
    if (in.jp2()) check_jp2_header(in, options.max_pixels);
    load(in, page, out.source);
    VImage image = out.source.image;
    const std::int64_t pixels = channel_pixels(image.width(), image.height(), share);
    if (pixels > options.max_pixels)
        fail_on(in.path,
                "its header claims " + dims_text(image.width(), image.height()) + " pixels, " +
                    (share == channel_share::frame ? "frames of " + std::to_string(pixels) + " pixels, " : "") +
                    "more than the " + std::to_string(options.max_pixels) + " a channel may have");
    if (in.pnm()) check_pnm_size(in, image);
    // Some decoders make rows from nothing where data is missing (GIF's,
    // JPEG 2000's): a file claiming far more samples than its bytes can code
    // is refused before it is decoded. Deflate codes at most 1032 bytes a
    // byte, JPEG about 500 samples of a flat picture; 2048 leaves room, and
    // any file may claim 2^20 samples.
    if (more_than_bytes_can_code(std::int64_t(image.width()) * image.height() * image.bands(), in.bytes))
        fail_on(in.path, "its header claims " + dims_text(image.width(), image.height()) + " pixels of " +
                             std::to_string(image.bands()) + (image.bands() == 1 ? " band" : " bands") +
                             ", more than its " + std::to_string(in.bytes) + " bytes can code");
    if (image.coding() != VIPS_CODING_NONE) fail_on(in.path, "samples coded in a way that is not taken");
    switch (image.interpretation()) {
    case VIPS_INTERPRETATION_CMYK:
    case VIPS_INTERPRETATION_LAB:
    case VIPS_INTERPRETATION_LABS:
    case VIPS_INTERPRETATION_LCH:
    case VIPS_INTERPRETATION_XYZ:
    case VIPS_INTERPRETATION_YXY:
        fail_on(in.path, "a picture in CMYK, Lab or XYZ; only grey and RGB samples are taken as stored");
    default: break;
    }
    // A TIFF's samples that are neither grey nor RGB nor CMYK (other inks, ICC or
    // ITU Lab, a camera's raw mosaic) come as plain bands, which would be taken for RGB.
    if (image.interpretation() == VIPS_INTERPRETATION_MULTIBAND && image.get_typeof(VIPS_META_LOADER) != 0 &&
        std::string_view(image.get_string(VIPS_META_LOADER)).starts_with("tiff"))
        fail_on(in.path,
                "a TIFF whose samples are neither grey nor RGB (inks, Lab, a raw mosaic); only grey and RGB samples "
                "are taken as stored");
    bool turned = false, quarter_turned = false;
    try {
        // Upright as a viewer shows it. Turning needs the whole picture, so
        // only a turned one is decoded into memory first.
        if (const int orientation = int_field(image, VIPS_META_ORIENTATION, 1); orientation > 1 && orientation <= 8) {
            const double stored_x = image.xres(), stored_y = image.yres();
            image = image.copy_memory().autorot();
            turned = true;
            // A quarter turn (orientations 5 to 8) swaps the axes, and each
            // resolution goes with its axis; libvips leaves them where they were.
            quarter_turned = orientation >= 5 && image.xres() == stored_x && image.yres() == stored_y;
            if (quarter_turned && stored_x != stored_y)
                image = image.copy(VImage::option()->set("xres", stored_y)->set("yres", stored_x));
        }
    } catch (const VError& e) {
        fail_on(in.path, "not a picture that can be read (" + vips_text(e.what()) + ")");
    }
    auto meta = std::make_shared<metadata>();
    const auto blob = [&](const char* name, std::vector<unsigned char>& to) {
        if (image.get_typeof(name) == 0) return;
        const void* data = nullptr;
        std::size_t length = 0;
        if (vips_image_get_blob(image.get_image(), name, &data, &length) == 0 && data)
            to.assign(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + length);
        vips_error_clear();
    };
    blob(VIPS_META_ICC_NAME, meta->icc);
    blob(VIPS_META_EXIF_NAME, meta->exif);
    if (quarter_turned) meta->exif = resolutions_swapped(std::move(meta->exif));
    blob(VIPS_META_XMP_NAME, meta->xmp);
    meta->turned = turned;
    meta->xres = image.xres(), meta->yres = image.yres();
    if (image.get_typeof(VIPS_META_RESOLUTION_UNIT) != 0)
        meta->resolution_unit = image.get_string(VIPS_META_RESOLUTION_UNIT);
    out.image = image;
    out.meta = std::move(meta);
}

// ---- Samples into planes ------------------------------------------------
//
// Samples reach the planes as the file holds them:
// - No colour conversion: an ICC profile is kept in the metadata and
//   embedded in the output, never applied (archives keep the scanner's
//   values; the profile travels with them).
// - MinIsWhite TIFFs are inverted once, so that 0 is black: libvips's TIFF
//   reader does it (tests: tiff_min_is_white), and nothing here inverts again.
// - Palette pictures come as the colours the palette gives (libvips expands
//   them); 1-, 2- and 4-bit greys as 8-bit levels (0 and 255 for 1 bit).
// - 32-bit float samples stay float (TIFF, FITS), doubles become floats;
//   other sample types (signed, 32-bit integers) are refused.

// Where a channel's samples come from: a band of the picture, or the luma of
// its first three; and which of its rows (a plate's frame).
struct source_of_channel {
    int band = 0;  // -1: luma of bands 0, 1, 2
    int top = 0, bottom = 0;
};

template <class Sample>
using channel_vectors = per_channel<typename plane<Sample>::sample_vector>;

template <class Stored>
auto luma(Stored r, Stored g, Stored b)
{
    if constexpr (std::is_floating_point_v<Stored>)
        return float(0.299 * r + 0.587 * g + 0.114 * b);
    else
        return static_cast<std::uint16_t>((299u * r + 587u * g + 114u * b + 500u) / 1000u);
}

// The rows as libvips delivers them, in order, strip after strip, appended
// to each channel's vector. The vectors were reserved whole but are only
// touched as rows arrive, so a file that claims more than it holds costs no
// more memory than it holds.
template <class Stored, class Sample>
struct row_collector {
    per_channel<source_of_channel> sources;
    channel_vectors<Sample>* out;
    int width = 0, bands = 0;
    std::exception_ptr failure;

    void take(const Stored* row, int y)
    {
        for (const channel c : all_channels) {
            const source_of_channel& s = sources[c];
            if (y < s.top || y >= s.bottom) continue;
            auto& samples = (*out)[c];
            const std::size_t start = samples.size();
            samples.resize(start + std::size_t(width));
            Sample* to = samples.data() + start;
            if (s.band < 0) {
                for (int x = 0; x < width; ++x) {
                    const Stored* p = row + std::size_t(x) * std::size_t(bands);
                    to[x] = luma(p[0], p[1], p[2]);
                }
            } else if (bands == 1) {
                std::copy_n(row, width, to);  // a plate's grey band: a plain copy the compiler vectorises
            } else {
                const Stored* p = row + s.band;
                for (int x = 0; x < width; ++x) to[x] = static_cast<Sample>(p[std::size_t(x) * std::size_t(bands)]);
            }
        }
    }

    static int write(VipsRegion* region, VipsRect* area, void* self)
    {
        auto* me = static_cast<row_collector*>(self);
        try {
            for (int y = area->top; y < area->top + area->height; ++y)
                me->take(reinterpret_cast<const Stored*>(VIPS_REGION_ADDR(region, area->left, y)), y);
            return 0;
        } catch (...) {
            me->failure = std::current_exception();
            return -1;
        }
    }
};

template <class Stored, class Sample>
void collect(const std::string& path, const VImage& image, const per_channel<source_of_channel>& sources,
             channel_vectors<Sample>& out)
{
    for (const channel c : all_channels) {
        out[c].clear();
        out[c].reserve(std::size_t(sources[c].bottom - sources[c].top) * std::size_t(image.width()));
    }
    row_collector<Stored, Sample> collector{sources, &out, image.width(), image.bands(), nullptr};
    if (vips_sink_disc(image.get_image(), row_collector<Stored, Sample>::write, &collector) != 0) {
        if (collector.failure) std::rethrow_exception(collector.failure);
        fail_on(path, "a damaged picture (" + vips_text(vips_error_buffer()) + ")");
    }
}

// The picture's samples as the planes hold them: 8 and 16-bit unsigned
// integers, or floats (doubles brought to floats).
enum class kind { u8, u16, f32 };

kind kind_of(const std::string& path, VImage& image)
{
    switch (image.format()) {
    case VIPS_FORMAT_UCHAR: return kind::u8;
    case VIPS_FORMAT_USHORT: return kind::u16;
    case VIPS_FORMAT_FLOAT: return kind::f32;
    case VIPS_FORMAT_DOUBLE: image = image.cast(VIPS_FORMAT_FLOAT); return kind::f32;
    default:
        fail_on(path, std::string("samples of type ") + vips_enum_nick(VIPS_TYPE_BAND_FORMAT, image.format()) +
                          " are not taken (8- or 16-bit unsigned integers, or floats)");
    }
}

// Channels of `image` as `sources` say, into `out` at the picture's own depth.
void read_channels(const std::string& path, VImage image, const per_channel<source_of_channel>& sources,
                   channel_planes& out)
{
    const kind k = kind_of(path, image);
    try {
        if (k == kind::f32) {
            channel_vectors<float> samples;
            collect<float, float>(path, image, sources, samples);
            for (const channel c : all_channels)
                out.float_planes[c] =
                    float_plane({image.width(), sources[c].bottom - sources[c].top}, std::move(samples[c]));
            out.bits = channel_planes::float_bits;
            return;
        }
        channel_vectors<std::uint16_t> samples;
        if (k == kind::u8)
            collect<std::uint8_t, std::uint16_t>(path, image, sources, samples);
        else
            collect<std::uint16_t, std::uint16_t>(path, image, sources, samples);
        for (const channel c : all_channels)
            out.planes[c] = sample_plane({image.width(), sources[c].bottom - sources[c].top}, std::move(samples[c]));
        out.bits = k == kind::u8 ? 8 : 16;
    } catch (const std::bad_alloc&) {
        fail_on(path, "not enough memory for a picture of " + dims_text(image.width(), image.height()) + " pixels");
    } catch (const VError& e) {
        fail_on(path, "a damaged picture (" + vips_text(e.what()) + ")");
    }
}

// The bands a colour picture's channels come from: grey (with or without
// alpha) gives all three its one band, RGB(A) each its own.
per_channel<source_of_channel> colour_sources(const VImage& image)
{
    const bool grey = image.bands() < 3;
    per_channel<source_of_channel> s;
    s[channel::red] = {0, 0, image.height()};
    s[channel::green] = {grey ? 0 : 1, 0, image.height()};
    s[channel::blue] = {grey ? 0 : 2, 0, image.height()};
    return s;
}

// A plate's grey band: the first of grey (and alpha), the luma of RGB(A).
int grey_band(const VImage& image) { return image.bands() < 3 ? 0 : -1; }

// Depth brought up to `bits` (8 to 16: times 257, so 255 becomes 65535;
// integers to floats as their values).
void deepen(channel_planes& p, int bits)
{
    if (p.bits == bits) return;
    if (bits == channel_planes::float_bits) {
        for (const channel c : all_channels) {
            const sample_plane& from = p.planes[c];
            p.float_planes[c] = float_plane(from.dims);
            std::copy(from.samples.begin(), from.samples.end(), p.float_planes[c].samples.begin());
            p.planes[c] = {};
        }
    } else {
        for (const channel c : all_channels)
            for (std::uint16_t& v : p.planes[c].samples) v = static_cast<std::uint16_t>(v * 257);
    }
    p.bits = bits;
}

// ---- Outputs ------------------------------------------------------------

std::string lower(std::string_view text)
{
    std::string s(text);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

}  // namespace

// One channel of the composition as libvips reads it in place: the plane
// wrapped without a copy, cut to the output's part.
VImage channel_image(const composed_planes& picture, channel c)
{
    const point origin = picture.layout.origin[c];
    const size out = picture.dims();
    VImage whole;
    if (picture.is_float()) {
        const float_plane& p = picture.source->float_of(c);
        whole = VImage::new_from_memory(const_cast<float*>(p.samples.data()), p.samples.size() * sizeof(float),
                                        p.dims.width, p.dims.height, 1, VIPS_FORMAT_FLOAT);
    } else {
        const sample_plane& p = picture.source->of(c);
        whole = VImage::new_from_memory(const_cast<std::uint16_t*>(p.samples.data()),
                                        p.samples.size() * sizeof(std::uint16_t), p.dims.width, p.dims.height, 1,
                                        VIPS_FORMAT_USHORT);
    }
    return whole.extract_area(origin.x, origin.y, out.width, out.height);
}

namespace {

// An ICC profile's colour space (bytes 16 to 19 of its header: "RGB ", "GRAY").
bool rgb_profile(const std::vector<unsigned char>& icc)
{
    return icc.size() >= 128 && std::memcmp(icc.data() + 16, "RGB ", 4) == 0;
}

// An XMP packet that says the picture is stored upright: each tiff:Orientation
// it holds, as an attribute (tiff:Orientation="6") or an element
// (<tiff:Orientation>6</tiff:Orientation>), set to 1 in place (one digit for
// another: the packet keeps its length). The output is written upright, and a
// viewer that reads the XMP would otherwise turn it again.
std::vector<unsigned char> upright_xmp(std::vector<unsigned char> xmp)
{
    static constexpr std::string_view name = "tiff:Orientation";
    auto blank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    for (auto at = xmp.begin(); (at = std::search(at, xmp.end(), name.begin(), name.end())) != xmp.end();) {
        at += std::ptrdiff_t(name.size());
        auto p = at;
        while (p != xmp.end() && blank(*p)) ++p;
        if (p != xmp.end() && *p == '=') {
            ++p;
            while (p != xmp.end() && blank(*p)) ++p;
            if (p != xmp.end() && (*p == '"' || *p == '\'')) ++p;
        } else if (p != xmp.end() && *p == '>') {
            ++p;
            while (p != xmp.end() && blank(*p)) ++p;
        } else {
            continue;
        }
        if (p != xmp.end() && *p >= '2' && *p <= '8' && (p + 1 == xmp.end() || !std::isdigit(*(p + 1)))) *p = '1';
    }
    return xmp;
}

// The picture as the format stores it: RGB of 8 or 16 bits or floats, with
// the input's metadata, upright.
VImage output_image(const std::string& path, const std::string& format, const composed_planes& picture,
                    const metadata* meta)
{
    const bool deep_format = format == "png" || format == "tiff" || format == "jp2" || format == "fits";
    if (picture.is_float() && format != "tiff" && format != "fits")
        fail_on(path, "float samples are written only as TIFF or FITS (.tif, .tiff, .fits); name the output so");
    VImage rgb = channel_image(picture, channel::red)
                     .bandjoin(channel_image(picture, channel::green))
                     .bandjoin(channel_image(picture, channel::blue));
    VipsInterpretation interpretation = VIPS_INTERPRETATION_sRGB;
    if (picture.is_float()) {
        interpretation = VIPS_INTERPRETATION_MULTIBAND;  // values as they are: no colour conversion on saving
    } else if (picture.bits() > 8 && deep_format) {
        interpretation = VIPS_INTERPRETATION_RGB16;
    } else if (picture.bits() > 8) {
        rgb = rgb.linear(1.0 / 257, 0.5).cast(VIPS_FORMAT_UCHAR);  // v * 255 / 65535, rounded (the cast truncates)
    } else {
        rgb = rgb.cast(VIPS_FORMAT_UCHAR);
    }
    VOption* copy = VImage::option()->set("interpretation", interpretation);
    if (meta && meta->xres > 0 && meta->yres > 0) copy->set("xres", meta->xres)->set("yres", meta->yres);
    VImage out = rgb.copy(copy);
    if (meta) {
        // A grey picture's profile does not describe the RGB written.
        if (rgb_profile(meta->icc))
            vips_image_set_blob_copy(out.get_image(), VIPS_META_ICC_NAME, meta->icc.data(), meta->icc.size());
        if (!meta->exif.empty())
            vips_image_set_blob_copy(out.get_image(), VIPS_META_EXIF_NAME, meta->exif.data(), meta->exif.size());
        if (!meta->xmp.empty()) {
            // Only a turn made on reading is undone in the XMP: libvips reads no
            // orientation from it, so one it alone gives was never applied.
            const std::vector<unsigned char> xmp = meta->turned ? upright_xmp(meta->xmp) : meta->xmp;
            vips_image_set_blob_copy(out.get_image(), VIPS_META_XMP_NAME, xmp.data(), xmp.size());
        }
        if (!meta->resolution_unit.empty()) out.set(VIPS_META_RESOLUTION_UNIT, meta->resolution_unit.c_str());
    }
    out.set(VIPS_META_ORIENTATION, 1);  // written upright; the EXIF written with it says so
    return out;
}

// A BMP's resolution set in its header, which ImageMagick's writer leaves 0:
// pixels per metre, from libvips's pixels per millimetre. `bmp` is the file's
// first bmp_resolution_end bytes; a header without the fields, or a
// resolution they cannot hold, is left as it is.
constexpr std::size_t bmp_info = 14;  // the info header, after the file header
constexpr std::size_t bmp_resolution_end = bmp_info + 32;
void set_bmp_resolution(std::string& bmp, double xres, double yres)
{
    auto u32_at = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(bmp[at + std::size_t(k)]);
        return v;
    };
    if (bmp.size() < bmp_resolution_end || bmp[0] != 'B' || bmp[1] != 'M' || u32_at(bmp_info) < 40) return;
    auto holds = [](double per_mm) { return per_mm * 1000 >= 0.5 && per_mm * 1000 < INT32_MAX; };
    if (!holds(xres) || !holds(yres)) return;
    for (const auto& [at, per_mm] : {std::pair{bmp_info + 24, xres}, std::pair{bmp_info + 28, yres}}) {
        const auto v = std::uint32_t(std::lround(per_mm * 1000));
        for (int k = 0; k < 4; ++k) bmp[at + std::size_t(k)] = char(v >> (8 * k) & 0xff);
    }
}

// A FITS file is made of blocks of this many bytes.
constexpr off_t fits_block = 2880;

// Encodes `image` into the temporary file (its descriptor, or its name for
// FITS, whose writer opens files itself).
void encode(const std::string& path, const std::string& format, const VImage& image, int fd,
            const std::string& temporary, const metadata* meta)
{
    if (format == "fits") {
        // The writer makes the file itself: the name it is given must be free.
        ::unlink(temporary.c_str());
        const off_t data =
            off_t(image.width()) * image.height() * image.bands() * off_t(vips_format_sizeof(image.format()));
        // cfitsio keeps the system's reason to itself: asking the file system for
        // the room the file needs gives it back (ENOSPC, EDQUOT, EIO).
        auto fail_with_reason = [&](const std::string& text) {
            file_descriptor probe(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
            const int e = probe.get() < 0 ? errno : ::posix_fallocate(probe.get(), 0, data + 4 * fits_block);
            fail_on(path,
                    "cannot write the picture (" + text + (e != 0 ? std::string(": ") + std::strerror(e) : "") + ")");
        };
        try {
            image.fitssave(temporary.c_str());
        } catch (const VError& e) {
            fail_with_reason(vips_text(e.what()));
        }
        // The writer says nothing of a failure as it closes the file, where cfitsio
        // writes out the last of it (a disc that fills then): a file of whole
        // blocks, a header block and the data at least, is one not cut short. (The
        // header written here is one block: libvips writes no metadata to FITS.)
        struct stat st {};
        if (::stat(temporary.c_str(), &st) != 0 || st.st_size % fits_block != 0 ||
            st.st_size < fits_block + (data + fits_block - 1) / fits_block * fits_block)
            fail_with_reason("the file was cut short as it was closed");
        return;
    }
    if (format == "bmp") need_bmp_codec(path, "magicksave_buffer");
    if (format == "bmp" || format == "jp2") {
        // Encoded in memory: ImageMagick writes no descriptors, and the JPEG
        // 2000 writer's output to one cannot be read back.
        const std::unique_ptr<VipsBlob, void (*)(VipsBlob*)> blob(
            format == "bmp" ? image.magicksave_buffer(VImage::option()->set("format", "bmp"))
                            : image.jp2ksave_buffer(VImage::option()->set("lossless", true)),
            [](VipsBlob* b) { vips_area_unref(reinterpret_cast<VipsArea*>(b)); });
        std::size_t size = 0;
        const void* data = vips_blob_get(blob.get(), &size);
        const std::string_view bytes(static_cast<const char*>(data), size);
        // A BMP's header written apart, with the input's resolution: the picture is not copied for it.
        std::string header(bytes.substr(0, format == "bmp" ? bmp_resolution_end : 0));
        if (meta) set_bmp_resolution(header, meta->xres, meta->yres);
        int e = write_all(fd, header);
        if (e == 0) e = write_all(fd, bytes.substr(header.size()));
        if (e != 0) fail_on(path, std::string("cannot write: ") + std::strerror(e));
        return;
    }
    VTarget target = VTarget::new_to_descriptor(fd);
    // The encoder writes a piece at a time: the disk takes each while it makes the next.
    const background_writeback writeback(fd);
    if (format == "png") image.write_to_target(".png", target);
    if (format == "jpeg") image.write_to_target(".jpg", target, VImage::option()->set("Q", 95));
    if (format == "tiff") {
        VOption* options = VImage::option();
        if (meta && meta->resolution_unit == "in") options->set("resunit", VIPS_FOREIGN_TIFF_RESUNIT_INCH);
        image.write_to_target(".tif", target, options);
    }
}

std::string system_text(const std::string& step, int e) { return "cannot " + step + ": " + std::strerror(e); }

// 16 random letters and digits.
std::string random_suffix()
{
    unsigned char bytes[16] = {};
    if (::getentropy(bytes, sizeof bytes) != 0) {
        std::random_device device;
        for (unsigned char& b : bytes) b = static_cast<unsigned char>(device());
    }
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string text;
    for (const unsigned char b : bytes) text += letters[b % (sizeof letters - 1)];
    return text;
}

// The temporary file beside the target: removed on failure and on SIGINT or
// SIGTERM (interruption.h) until it has replaced the target.
class temporary_file {
public:
    // Registered before it is made, so that no interruption finds it made
    // but unknown; its random name is never another's file.
    // `sync_folder`: the rename synced into its folder (false: the caller syncs the folder once for many).
    temporary_file(const std::string& target, bool sync_folder) : sync_folder_(sync_folder)
    {
        for (int attempt = 0; attempt < 16; ++attempt) {
            name_ = target + "." + random_suffix();
            set_current_temporary(name_.c_str());
            fd_ = ::open(name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd_ >= 0) return;
            const int e = errno;
            set_current_temporary(nullptr);
            if (e != EEXIST) fail_on(target, system_text("write", e));
        }
        fail_on(target, "cannot write: no temporary name is free beside it");
    }
    ~temporary_file()
    {
        if (fd_ >= 0) ::close(fd_);
        if (!done_) ::unlink(name_.c_str());
        set_current_temporary(nullptr);
    }
    temporary_file(const temporary_file&) = delete;
    temporary_file& operator=(const temporary_file&) = delete;
    [[nodiscard]] int fd() const { return fd_; }
    [[nodiscard]] const std::string& name() const { return name_; }

    // Gives the file `mode` and syncs its contents, then renames it over `target`.
    // Returns 0 or the errno.
    int replace(const std::string& target, mode_t mode)
    {
        // The writer may have made the file anew under the name (FITS), with modes of its
        // own: what the name holds is given the target's and synced.
        file_descriptor written(::open(name_.c_str(), O_RDONLY | O_CLOEXEC));
        if (written.get() < 0) return errno;
        if (::fchmod(written.get(), mode) != 0) return errno;
        if (::fsync(written.get()) != 0) return errno;
        if (::close(fd_) != 0) return fd_ = -1, errno;
        fd_ = -1;
        if (::rename(name_.c_str(), target.c_str()) != 0) return errno;
        done_ = true;
        if (sync_folder_) sync_folder_of(target);
        return 0;
    }

private:
    bool sync_folder_;
    std::string name_;
    int fd_ = -1;
    bool done_ = false;
};

// The file a write replaces: the path, or where a symbolic link at it points
// (the link stays). Refuses a folder, a FIFO or a device (left as they are:
// renaming over them would replace them, writing to them could block or
// reach hardware) and a file its owner made read-only.
std::string target_of(const std::string& path, mode_t& mode)
{
    std::string target = path;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (!resolved && errno != ENOENT) fail_on(path, system_text("write", errno));
        if (resolved) target = resolved, std::free(resolved);
    }
    mode = new_file_mode();
    if (::stat(target.c_str(), &st) != 0) return target;
    if (S_ISDIR(st.st_mode)) fail_on(path, "cannot write: it is a folder");
    if (!S_ISREG(st.st_mode)) fail_on(path, "cannot write: not a regular file");
    if (::access(target.c_str(), W_OK) != 0) fail_on(path, system_text("write", errno));
    mode = st.st_mode & 07777;
    return target;
}

}  // namespace

// ---- The interface --------------------------------------------------------

void start(const char* argv0)
{
    static const bool started = [argv0] {
        start_without_modules(argv0 ? argv0 : "zorvane-align");
        // One read at a time, each once: cached operations would only hold
        // pictures in memory after their planes are made.
        vips_cache_set_max(0);
        // A warning from a reader repeats what its error then says.
        g_log_set_handler(
            "VIPS", G_LOG_LEVEL_WARNING, [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
        return true;
    }();
    (void)started;
}

decoded read_colour(const std::string& path, const read_options& options)
{
    const input_file in(path);
    page_read p;
    open_page(in, std::nullopt, channel_share::whole, options, p);
    const std::optional<int> page = page_to_read(in, page_count(p.image), options);
    if (options.pages) fail_on(path, "--pages reads a plate's three pages; a colour picture is read whole");
    if (page) open_page(in, page, channel_share::whole, options, p);
    decoded out;
    read_channels(path, p.image, colour_sources(p.image), out.planes);
    out.meta = std::move(p.meta);
    return out;
}

decoded read_plate(const std::string& path, const read_options& options)
{
    const input_file in(path);
    page_read first;
    const channel_share share = options.pages ? channel_share::whole : channel_share::frame;
    open_page(in, std::nullopt, share, options, first);
    const int pages = page_count(first.image);
    decoded out;
    if (!options.pages) {
        if (const std::optional<int> page = page_to_read(in, pages, options))
            open_page(in, page, share, options, first);
        per_channel<source_of_channel> sources;
        per_channel<rect> frames;
        try {
            frames = plate_frames({first.image.width(), first.image.height()}, options.order);
        } catch (const error& e) {
            fail_on(path, e.what());
        }
        for (const channel c : all_channels) sources[c] = {grey_band(first.image), frames[c].top, frames[c].bottom};
        read_channels(path, first.image, sources, out.planes);
        out.meta = std::move(first.meta);
        return out;
    }
    if (pages != 3)
        fail_on(path, "--pages reads three pages as the three channels; it has " + std::to_string(pages) +
                          (pages == 1 ? " page" : " pages"));
    for (int k = 0; k < 3; ++k) {
        page_read p;
        open_page(in, k, share, options, p);
        if (p.image.width() != first.image.width() || p.image.height() != first.image.height())
            fail_on(path, "its pages differ in size: page 0 is " +
                              dims_text(first.image.width(), first.image.height()) + ", page " + std::to_string(k) +
                              " " + dims_text(p.image.width(), p.image.height()));
        channel_planes one;
        per_channel<source_of_channel> sources;
        for (const channel c : all_channels) sources[c] = {grey_band(p.image), 0, 0};
        const channel c = options.order[std::size_t(k)];
        sources[c].bottom = p.image.height();
        read_channels(path, p.image, sources, one);
        if (k > 0 && one.bits != out.planes.bits)
            fail_on(path, "its pages differ in depth: page 0 has " + std::to_string(out.planes.bits) +
                              " bits a sample, page " + std::to_string(k) + " " + std::to_string(one.bits));
        out.planes.bits = one.bits;
        out.planes.planes[c] = std::move(one.planes[c]);
        out.planes.float_planes[c] = std::move(one.float_planes[c]);
        if (k == 0) out.meta = std::move(p.meta);
    }
    return out;
}

decoded read_separate(const per_channel<std::string>& paths, const read_options& options)
{
    per_channel<channel_planes> read;
    decoded out;
    for (const channel c : all_channels) {
        const input_file in(paths[c]);
        page_read p;
        open_page(in, std::nullopt, channel_share::whole, options, p);
        if (const std::optional<int> page = page_to_read(in, page_count(p.image), options))
            open_page(in, page, channel_share::whole, options, p);
        // Only the channel's own band is kept.
        per_channel<source_of_channel> sources = colour_sources(p.image);
        for (const channel other : all_channels)
            if (other != c) sources[other].bottom = 0;
        read_channels(paths[c], p.image, sources, read[c]);
        if (c == channel::green) out.meta = std::move(p.meta);
    }
    const auto dims_of = [&](channel c) {
        const channel_planes& p = read[c];
        return p.is_float() ? p.float_planes[c].dims : p.planes[c].dims;
    };
    for (const channel c : all_channels)
        if (dims_of(c) != dims_of(channel::green))
            fail_on(paths[channel::red], "the three files differ in size: red " + paths[channel::red] + " is " +
                                             dims_text(dims_of(channel::red).width, dims_of(channel::red).height) +
                                             ", green " + paths[channel::green] + " " +
                                             dims_text(dims_of(channel::green).width, dims_of(channel::green).height) +
                                             ", blue " + paths[channel::blue] + " " +
                                             dims_text(dims_of(channel::blue).width, dims_of(channel::blue).height));
    int bits = 0;
    for (const channel c : all_channels) bits = std::max(bits, read[c].bits);
    for (const channel c : all_channels) {
        deepen(read[c], bits);
        out.planes.planes[c] = std::move(read[c].planes[c]);
        out.planes.float_planes[c] = std::move(read[c].float_planes[c]);
    }
    out.planes.bits = bits;
    return out;
}

namespace {

// Writes `image` to `target` (what target_of found for `path`) through a temporary file.
void save_to(const std::string& path, const std::string& target, mode_t mode, const std::string& format,
             const VImage& image, const metadata* meta, bool sync_folder)
{
    temporary_file temporary(target, sync_folder);
    try {
        encode(path, format, image, temporary.fd(), temporary.name(), meta);
    } catch (const VError& e) {
        // libvips says what failed; the system's reason is at its end where there is one.
        fail_on(path, "cannot write the picture (" + vips_text(e.what()) + ")");
    }
    if (const int e = temporary.replace(target, mode)) fail_on(path, system_text("write", e));
}

}  // namespace

void save_image(const std::string& path, const std::string& format, const VImage& image, const metadata* meta,
                bool sync_folder)
{
    mode_t mode = 0;
    const std::string target = target_of(path, mode);
    save_to(path, target, mode, format, image, meta, sync_folder);
}

void write_picture(const std::string& path, const composed_planes& picture, const metadata* meta)
{
    mode_t mode = 0;
    const std::string target = target_of(path, mode);
    const std::string format = format_of_extension(extension_of(path));
    if (format.empty())
        fail_on(path, "unknown output format; name it .png, .tif, .tiff, .bmp, .jpg, .jpeg, .jp2 or .fits");
    try {
        save_to(path, target, mode, format, output_image(path, format, picture, meta), meta, true);
    } catch (const VError& e) {
        fail_on(path, "cannot write the picture (" + vips_text(e.what()) + ")");
    }
}

std::string extension_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/'), dot = path.rfind('.');
    const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
    if (dot == std::string::npos || dot <= name) return {};  // none, or a hidden file's leading dot
    return path.substr(dot);
}

std::string format_of_extension(std::string_view extension)
{
    const std::string e = lower(extension);
    if (e == ".png") return "png";
    if (e == ".tif" || e == ".tiff") return "tiff";
    if (e == ".bmp") return "bmp";
    if (e == ".jpg" || e == ".jpeg") return "jpeg";
    if (e == ".jp2") return "jp2";
    if (e == ".fits") return "fits";
    return {};
}

}  // namespace zorv::imageio
