#include "imageio/image_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "imageio/pnm.h"
#include "core/errors.h"
#include "core/large_memory.h"
#include "core/posix_file.h"
#include "planes/plate.h"

namespace zorv::imageio {
namespace {

[[noreturn]] void fail_on(const std::string& path, const std::string& what) { fail(path + ": " + what); }

struct large_block_info {
    void* block;
    std::size_t bytes;
};

void release_image_block(void* info)
{
    const auto* b = static_cast<large_block_info*>(info);
    release_large(b->block, b->bytes);
    delete b;
}

// A picture on large memory (platform/large_memory.h), its rows 32-bit
// aligned as QImage wants them. A null picture for sizes the readers' limit
// refuses, or when the size or format is not known: the reader then makes its own.
QImage large_image(QSize size, QImage::Format format)
{
    if (!size.isValid() || format == QImage::Format_Invalid) return {};
    const qsizetype per_line = (qsizetype(size.width()) * QImage::toPixelFormat(format).bitsPerPixel() + 31) / 32 * 4;
    const double bytes = double(per_line) * size.height();
    if (bytes < double(large_block) || bytes > double(QImageReader::allocationLimit()) * (1 << 20)) return {};
    auto* info = new large_block_info{nullptr, std::size_t(bytes)};
    try {
        info->block = allocate_large(info->bytes);
    } catch (...) {
        delete info;
        throw;
    }
    QImage image(static_cast<uchar*>(info->block), size.width(), size.height(), per_line, format, release_image_block,
                 info);
    if (image.isNull()) release_image_block(info);
    return image;
}

// Opened without waiting (a pipe or a device would hold the read forever),
// then refused unless it is a regular file.
// What the JPEG reader says while it decodes: it warns of damaged data (a
// file cut short, corrupt segments) and still gives a picture, grey where the
// data is missing. Reads run on one thread, one at a time.
std::string jpeg_damage;
QtMessageHandler other_messages = nullptr;

void watch_jpeg_messages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (context.category && std::string_view(context.category) == "qt.gui.imageio.jpeg") {
        if (jpeg_damage.empty()) jpeg_damage = message.toStdString();
        return;
    }
    if (other_messages) other_messages(type, context, message);
}

// A map of more than 8 bits a sample, which Qt's reader would bring down to 8.
QImage deep_pnm_image(int fd, std::size_t size, const std::string& path)
{
    char magic[2] = {};
    if (::pread(fd, magic, 2, 0) != 2 || magic[0] != 'P' ||
        std::string_view("2356").find(magic[1]) == std::string::npos)
        return {};
    if (double(size) > double(QImageReader::allocationLimit()) * (1 << 20)) return {};
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::pread(fd, bytes.data() + done, size - done, off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail_on(path, std::string("cannot read: ") + (n < 0 ? std::strerror(errno) : "it shrank"));
        done += std::size_t(n);
    }
    std::optional<deep_pnm> map;
    try {
        map = read_deep_pnm(bytes);
    } catch (const error& e) {
        fail_on(path, e.what());
    }
    if (!map) return {};
    const QSize dims(map->dims.width, map->dims.height);
    const QImage::Format format = map->channels == 1 ? QImage::Format_Grayscale16 : QImage::Format_RGBX64;
    QImage image = large_image(dims, format);
    if (image.isNull()) image = QImage(dims, format);
    if (image.isNull()) fail_on(path, "not enough memory for the picture");
    const std::uint16_t* from = map->samples.data();
    for (int y = 0; y < image.height(); ++y) {
        auto* to = reinterpret_cast<std::uint16_t*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (map->channels == 1) {
                to[x] = *from++;
            } else {
                to[4 * x] = from[0], to[4 * x + 1] = from[1], to[4 * x + 2] = from[2], to[4 * x + 3] = 65535;
                from += 3;
            }
        }
    }
    return image;
}

QImage read_image(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) fail_on(path, std::string("cannot open: ") + std::strerror(errno));
    file_descriptor owner(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) fail_on(path, std::string("cannot open: ") + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) fail_on(path, "not a regular file");
    if (QImage deep = deep_pnm_image(fd, std::size_t(st.st_size), path); !deep.isNull()) return deep;
    QFile file;
    if (!file.open(owner.release(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        fail_on(path, "cannot read: " + file.errorString().toStdString());
    QImageReader reader(&file);
    // Decoded straight into large memory where the reader's format says how much.
    QImage image = large_image(reader.size(), reader.imageFormat());
    jpeg_damage.clear();
    other_messages = qInstallMessageHandler(watch_jpeg_messages);
    const bool read = reader.read(&image);
    qInstallMessageHandler(other_messages);
    if (!read || image.isNull())
        fail_on(path, "not a picture that can be read (" + reader.errorString().toStdString() + ")");
    if (!jpeg_damage.empty()) fail_on(path, "a damaged JPEG file: " + jpeg_damage);
    return image;
}

// More than 8 bits per channel.
bool deep(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_Grayscale16:
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
    case QImage::Format_BGR30:
    case QImage::Format_A2BGR30_Premultiplied:
    case QImage::Format_RGB30:
    case QImage::Format_A2RGB30_Premultiplied:
    case QImage::Format_RGBX16FPx4:
    case QImage::Format_RGBA16FPx4:
    case QImage::Format_RGBA16FPx4_Premultiplied:
    case QImage::Format_RGBX32FPx4:
    case QImage::Format_RGBA32FPx4:
    case QImage::Format_RGBA32FPx4_Premultiplied: return true;
    default: return false;
    }
}

sample_plane plane_of_size(const QImage& image) { return sample_plane({image.width(), image.height()}); }

// The three channels of a picture converted to RGBX64 or RGB888.
template <class Sample, int step>
void split(const QImage& image, channel_planes& out)
{
    for (const channel c : all_channels) out.planes[c] = plane_of_size(image);
    // Byte order in memory: red, green, blue (then a filler in RGBX64).
    constexpr int place[3] = {2, 1, 0};  // by index_of: blue, green, red
    for (int y = 0; y < image.height(); ++y) {
        const auto* from = reinterpret_cast<const Sample*>(image.constScanLine(y));
        for (const channel c : all_channels) {
            std::uint16_t* to = out.planes[c].row(y);
            const Sample* s = from + place[index_of(c)];
            for (int x = 0; x < image.width(); ++x) to[x] = s[std::size_t(x) * step];
        }
    }
}

channel_planes channels_of(const QImage& image, const std::string& path)
{
    channel_planes out;
    out.bits = deep(image) ? 16 : 8;
    const QImage converted = image.convertToFormat(out.bits == 16 ? QImage::Format_RGBX64 : QImage::Format_RGB888);
    if (converted.isNull()) fail_on(path, "not enough memory to convert the picture");
    if (out.bits == 16)
        split<std::uint16_t, 4>(converted, out);
    else
        split<std::uint8_t, 3>(converted, out);
    return out;
}

std::string lower(std::string_view text)
{
    std::string s(text);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

QImage image_of(const composed_planes& p, bool sixteen)
{
    const size d = p.dims();
    const QImage::Format format = sixteen ? QImage::Format_RGBX64 : QImage::Format_RGB888;
    QImage image = large_image({d.width, d.height}, format);
    if (image.isNull()) image = QImage(d.width, d.height, format);
    if (image.isNull()) fail("not enough memory for the output picture");
    const bool narrow = p.bits() > 8 && !sixteen;  // 16-bit samples written at 8 bits
    for (int y = 0; y < d.height; ++y) {
        const std::uint16_t* red = p.row(channel::red, y);
        const std::uint16_t* green = p.row(channel::green, y);
        const std::uint16_t* blue = p.row(channel::blue, y);
        if (sixteen) {
            auto* to = reinterpret_cast<std::uint16_t*>(image.scanLine(y));
            for (int x = 0; x < d.width; ++x, to += 4) to[0] = red[x], to[1] = green[x], to[2] = blue[x], to[3] = 65535;
        } else {
            std::uint8_t* to = image.scanLine(y);
            auto byte = [narrow](std::uint16_t v) { return std::uint8_t(narrow ? (v * 255u + 32767u) / 65535u : v); };
            for (int x = 0; x < d.width; ++x, to += 3)
                to[0] = byte(red[x]), to[1] = byte(green[x]), to[2] = byte(blue[x]);
        }
    }
    return image;
}

}  // namespace

std::string extension_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/'), dot = path.rfind('.');
    const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
    if (dot == std::string::npos || dot <= name) return {};  // none, or a hidden file's leading dot
    return path.substr(dot);
}

void allow_large_pictures()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES), page_size = ::sysconf(_SC_PAGESIZE);
    const double half_mib = pages > 0 && page_size > 0 ? double(pages) * double(page_size) / 2 / (1 << 20) : 0;
    QImageReader::setAllocationLimit(static_cast<int>(std::clamp(half_mib, 1024.0, 1e9)));
}

channel_planes read_colour(const std::string& path) { return channels_of(read_image(path), path); }

channel_planes read_plate(const std::string& path, const std::array<channel, 3>& order)
{
    const QImage image = read_image(path);
    const int bits = deep(image) ? 16 : 8;
    const QImage grey = image.convertToFormat(bits == 16 ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8);
    if (grey.isNull()) fail_on(path, "not enough memory to convert the picture");
    // Each frame straight from the picture's rows; the plate is never copied whole.
    const per_channel<rect> frames = plate_frames({grey.width(), grey.height()}, order);
    channel_planes out;
    out.bits = bits;
    for (const channel c : all_channels) {
        sample_plane& frame = out.planes[c];
        frame = sample_plane({frames[c].width(), frames[c].height()});
        for (int y = 0; y < frame.dims.height; ++y) {
            const uchar* from = grey.constScanLine(frames[c].top + y);
            std::uint16_t* to = frame.samples.data() + std::size_t(y) * frame.dims.width;
            if (bits == 16)
                std::copy_n(reinterpret_cast<const std::uint16_t*>(from), frame.dims.width, to);
            else
                std::copy_n(from, frame.dims.width, to);
        }
    }
    return out;
}

sample_plane read_channel(const std::string& path, channel c, int& bits)
{
    channel_planes all = channels_of(read_image(path), path);
    bits = all.bits;
    return std::move(all.planes[c]);
}

std::string format_of_extension(std::string_view extension)
{
    const std::string e = lower(extension);
    if (e == ".png") return "png";
    if (e == ".tif" || e == ".tiff") return "tiff";
    if (e == ".bmp") return "bmp";
    if (e == ".jpg" || e == ".jpeg") return "jpeg";
    return {};
}

void write_picture(const std::string& path, const composed_planes& planes)
{
    const std::string format = format_of_extension(extension_of(path));
    if (format.empty()) fail_on(path, "unknown output format; name it .png, .tif, .tiff, .bmp, .jpg or .jpeg");
    const bool sixteen = planes.bits() > 8 && (format == "png" || format == "tiff");
    const QImage image = image_of(planes, sixteen);
    // Encoded straight into the file that replaces the old one when complete.
    std::string encode_error;
    const int e = replace_file_with(path, [&](int fd) {
        QFile file;
        if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) return EIO;
        QImageWriter writer(&file, QByteArray::fromStdString(format));
        if (format == "jpeg") writer.setQuality(95);
        if (!writer.write(image) || !file.flush()) {
            encode_error = file.error() != QFileDevice::NoError ? file.errorString().toStdString()
                                                                : writer.errorString().toStdString();
            return EIO;
        }
        return 0;
    });
    if (!encode_error.empty()) fail_on(path, "cannot write the picture: " + encode_error);
    if (e != 0) fail_on(path, std::string("cannot write: ") + std::strerror(e));
}

}  // namespace zorv::imageio
