#include "platform/picture_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <vector>

#include "platform/bmp_file.h"
#include "core/errors.h"
#include "core/posix_file.h"
#include "platform/qt_picture.h"

namespace zorv {
namespace {

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// The largest bitmap file we read: the largest picture we decode, at 32 bits a
// pixel, and room for headers and a palette. Anything longer is not a bitmap
// we could show.
constexpr std::size_t max_bitmap_file_bytes = max_picture_pixels * 4 + (1 << 16);

// Only a regular file is a picture: a pipe would block the program until
// something writes to it, a device would be read without end.
void require_regular_file(const std::string& path, const struct stat& status)
{
    if (S_ISDIR(status.st_mode)) fail(open_file_error_text(path, EISDIR));
    if (!S_ISREG(status.st_mode)) fail(not_regular_file_text(path));
}

// Opens a regular file to read, or fails with the file error naming it. It is
// looked at before it is opened, and opened without waiting, so that neither
// step can block; what was opened is looked at again.
file_descriptor open_to_read(const std::string& path, struct stat& status)
{
    if (::stat(path.c_str(), &status) != 0) fail(open_file_error_text(path, errno));
    require_regular_file(path, status);
    file_descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0) fail(open_file_error_text(path, errno));
    require_regular_file(path, status);
    return fd;
}

std::vector<std::uint8_t> read_bitmap_file(const std::string& path)
{
    struct stat status {};
    const file_descriptor fd = open_to_read(path, status);
    if (status.st_size > static_cast<off_t>(max_bitmap_file_bytes)) fail(bitmap_not_valid);

    // The size is a hint only: a file that grows or shrinks meanwhile is read to its end.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<off_t>(status.st_size, 0)) + 1);
    std::size_t done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (bytes.size() > max_bitmap_file_bytes) fail(bitmap_not_valid);
            bytes.resize(bytes.size() * 2);
        }
        const ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(open_file_error_text(path, errno));
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

}  // namespace

picture decode_bitmap(std::span<const std::uint8_t> bytes)
{
    const bmp_header header = check_bmp_header(bytes);
    if (header.width == 0 || header.height == 0) return {};

    QByteArray data =
        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    reader.setAllocationLimit(static_cast<int>(max_picture_pixels * 4 / (1024 * 1024)) + 1);
    // The decoder leaves the pixels that run-length data skips (deltas, early
    // ends of a line or of the bitmap) as it finds them. It is handed a picture
    // of its own size and format, cleared to 0 (palette entry 0 where there is
    // a palette), which it fills in place; a run-length picture it made
    // elsewhere could hold memory nobody wrote, and is refused. Other data
    // writes every pixel (the header check has made sure the file holds it),
    // whatever picture the decoder chooses to fill.
    QImage image(static_cast<int>(header.width), static_cast<int>(header.height), reader.imageFormat());
    if (image.isNull()) fail(bitmap_not_valid);
    image.fill(0);
    const uchar* const cleared = image.constBits();
    if (!reader.read(&image) || (header.run_length && image.constBits() != cleared) || image.width() != header.width ||
        image.height() != header.height)
        fail(bitmap_not_valid);
    return from_qimage(image);
}

std::string extension_of(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return path.substr(dot + 1);
}

picture read_picture_file(const std::string& path)
{
    const std::string extension = extension_of(path);
    const std::string kind = lower(extension);
    const bool known = std::any_of(std::begin(picture_formats), std::end(picture_formats),
                                   [&](const picture_format& f) { return kind == f.extension; });
    if (!known) fail(unknown_extension_text(extension));

    if (kind != "bmp") {
        struct stat status {};
        (void)open_to_read(path, status);
        return {};  // icons and metafiles give no pixels
    }
    return decode_bitmap(read_bitmap_file(path));
}

void write_bmp_file(const std::string& path, const picture& p)
{
    const std::vector<std::uint8_t> bytes = encode_bmp24(p);
    const int system_error = replace_file(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    if (system_error != 0) fail(create_file_error_text(path, system_error));
}

}  // namespace zorv
