/*
 * Replaces a file by writing a temporary one beside it and renaming that over the name, reporting
 * failure as an errno value and success as 0. The new bytes are synced and closed before the
 * rename, so the name never refers to a half-written file.
 */
#include "platform/posix_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zorv {
namespace {

// The mask can only be read by setting it, so it is put back at once. A mask of 022 gives 0644.
mode_t new_file_mode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

int write_all(int fd, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A write may take fewer bytes than asked; the loop goes on from done.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

int complete_and_rename(file_descriptor& fd, const std::string& temporary, const std::string& path,
                        std::string_view bytes)
{
    // mkstemp creates the file for its owner alone, so the usual mode is set here.
    if (::fchmod(fd.get(), new_file_mode()) != 0) return errno;
    if (const int e = write_all(fd.get(), bytes)) return e;
    if (::fsync(fd.get()) != 0) return errno;
    if (::close(fd.release()) != 0) return errno;
    if (::rename(temporary.c_str(), path.c_str()) != 0) return errno;
    return 0;
}

}  // namespace

file_descriptor::~file_descriptor()
{
    if (fd_ >= 0) ::close(fd_);
}

int replace_file(const std::string& path, std::string_view bytes)
{
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) return EISDIR;
        // Renaming would replace a read-only file; its owner asked us not to.
        if (::access(path.c_str(), W_OK) != 0) return errno;
    }

    std::string temporary = path + ".XXXXXX";
    file_descriptor fd(::mkstemp(temporary.data()));
    if (fd.get() < 0) return errno;
    const int system_error = complete_and_rename(fd, temporary, path, bytes);
    if (system_error != 0) ::unlink(temporary.c_str());
    return system_error;
}

}  // namespace zorv
