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
#include "platform/errors.h"
#include "platform/qt_picture.h"

namespace zorv {
namespace {

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

class file_descriptor {
public:
    explicit file_descriptor(int fd) : fd_(fd) {}
    file_descriptor(file_descriptor&& other) noexcept : fd_(other.release()) {}
    ~file_descriptor()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    file_descriptor(const file_descriptor&) = delete;
    file_descriptor& operator=(const file_descriptor&) = delete;
    file_descriptor& operator=(file_descriptor&&) = delete;
    [[nodiscard]] int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// The largest bitmap file we read: the largest picture we decode, at 32 bits a
// pixel, and room for headers and a palette. Anything longer is not a bitmap
// we could show.
constexpr std::size_t max_bitmap_file_bytes = max_picture_pixels * 4 + (1 << 16);

// Opens a file to read, or fails with the file error naming it.
file_descriptor open_to_read(const std::string& path, struct stat& status)
{
    file_descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0) fail(open_file_error_text(path, errno));
    if (S_ISDIR(status.st_mode)) fail(open_file_error_text(path, EISDIR));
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

picture decode_bmp(const std::vector<std::uint8_t>& bytes)
{
    const bmp_header header = check_bmp_header(bytes);
    if (header.width == 0 || header.height == 0) return {};

    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    reader.setAllocationLimit(static_cast<int>(max_picture_pixels * 4 / (1024 * 1024)) + 1);
    const QImage image = reader.read();
    if (image.isNull() || image.width() != header.width || image.height() != header.height)
        fail(bitmap_not_valid);
    return from_qimage(image);
}

mode_t new_file_mode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Returns 0, or the errno of the first step that failed.
int write_all(int fd, const std::vector<std::uint8_t>& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

int complete_and_rename(file_descriptor& fd, const std::string& temporary, const std::string& path,
                        const std::vector<std::uint8_t>& bytes)
{
    if (::fchmod(fd.get(), new_file_mode()) != 0) return errno;
    if (const int e = write_all(fd.get(), bytes)) return e;
    if (::fsync(fd.get()) != 0) return errno;
    if (::close(fd.release()) != 0) return errno;
    if (::rename(temporary.c_str(), path.c_str()) != 0) return errno;
    return 0;
}

}  // namespace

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
    return decode_bmp(read_bitmap_file(path));
}

void write_bmp_file(const std::string& path, const picture& p)
{
    const std::vector<std::uint8_t> bytes = encode_bmp24(p);

    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) fail(create_file_error_text(path, EISDIR));
        if (::access(path.c_str(), W_OK) != 0) fail(create_file_error_text(path, errno));
    }

    std::string temporary = path + ".XXXXXX";
    file_descriptor fd(::mkstemp(temporary.data()));
    if (fd.get() < 0) fail(create_file_error_text(path, errno));
    if (const int system_error = complete_and_rename(fd, temporary, path, bytes)) {
        ::unlink(temporary.c_str());
        fail(create_file_error_text(path, system_error));
    }
}

}  // namespace zorv
