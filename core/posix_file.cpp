#include "core/posix_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <system_error>

namespace zorv {
namespace {

int complete_and_rename(file_descriptor& fd, const std::string& temporary, const std::string& path,
                        const std::function<int(int)>& write, mode_t mode)
{
    if (::fchmod(fd.get(), mode) != 0) return errno;
    if (const int e = write(fd.get())) return e;
    if (::fsync(fd.get()) != 0) return errno;
    if (::close(fd.release()) != 0) return errno;
    if (::rename(temporary.c_str(), path.c_str()) != 0) return errno;
    sync_folder_of(path);
    return 0;
}

// The file a path names once every symbolic link at its end is followed (a
// link's target is read relative to the link's folder); the path itself when
// it is no link. Nothing, with errno set, for a loop of links or a target too
// long to read: replacing such a link would lose it.
std::optional<std::string> link_target(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        std::string target(4096, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0) return errno == EINVAL || errno == ENOENT ? std::optional(path) : std::nullopt;
        if (static_cast<std::size_t>(n) >= target.size()) {
            errno = ENAMETOOLONG;
            return std::nullopt;
        }
        target.resize(static_cast<std::size_t>(n));
        if (target.front() != '/') {
            const std::size_t slash = path.find_last_of('/');
            if (slash != std::string::npos) target = path.substr(0, slash + 1) + target;
        }
        path = std::move(target);
    }
    errno = ELOOP;
    return std::nullopt;
}

// Where no temporary file can be made beside it, a file we may write is
// written in place: never seen half written by the rename, but a failure part
// way leaves it part old, part new. The contents are made in memory first (a
// writer may seek back, and may fail), then copied over the file whole.
int write_in_place(const std::string& path, const std::function<int(int)>& write)
{
    file_descriptor staged(::memfd_create("zorv-staged", MFD_CLOEXEC));
    if (staged.get() < 0) return errno;
    if (const int e = write(staged.get())) return e;
    struct stat st {};
    if (::fstat(staged.get(), &st) != 0) return errno;
    const auto size = static_cast<std::size_t>(st.st_size);
    void* bytes = size > 0 ? ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, staged.get(), 0) : nullptr;
    if (bytes == MAP_FAILED) return errno;
    file_descriptor fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
    int e = fd.get() < 0 ? errno : write_all(fd.get(), std::string_view(static_cast<const char*>(bytes), size));
    if (bytes) ::munmap(bytes, size);
    if (e != 0) return e;
    if (::ftruncate(fd.get(), st.st_size) != 0) return errno;
    if (::fsync(fd.get()) != 0) return errno;
    if (::close(fd.release()) != 0) return errno;
    return 0;
}

}  // namespace

background_writeback::background_writeback(int fd)
{
    try {
        thread_ = std::thread([this, fd] { run(fd); });
    } catch (const std::system_error&) {
        // Only a speed-up: the file is written and synced without it.
    }
}

background_writeback::~background_writeback()
{
    if (!thread_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    stop_asked_.notify_one();
    thread_.join();
}

void background_writeback::run(int fd)
{
    using namespace std::chrono_literals;
    std::unique_lock lock(mutex_);
    while (!stop_asked_.wait_for(lock, 8ms, [this] { return stop_; })) {
        lock.unlock();
        // Only starts the writing of pages dirty now; failures show at the fsync.
        (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        lock.lock();
    }
}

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
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

void sync_folder_of(const std::string& path) noexcept
{
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const file_descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) (void)::fsync(fd.get());
}

file_descriptor::~file_descriptor()
{
    if (fd_ >= 0) ::close(fd_);
}

int replace_file(const std::string& path, std::string_view bytes)
{
    return replace_file_with(path, [bytes](int fd) { return write_all(fd, bytes); });
}

int replace_file_with(const std::string& path, const std::function<int(int fd)>& write)
{
    // A link stays a link: the file it names is replaced.
    const std::optional<std::string> followed = link_target(path);
    if (!followed) return errno;
    const std::string& target = *followed;
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists) {
        if (S_ISDIR(existing.st_mode)) return EISDIR;
        // Renaming would replace a read-only file; its owner asked us not to.
        if (::access(target.c_str(), W_OK) != 0) return errno;
    }

    std::string temporary = target + ".XXXXXX";
    file_descriptor fd(::mkstemp(temporary.data()));
    if (fd.get() < 0) {
        const int e = errno;
        if (exists && S_ISREG(existing.st_mode) && (e == EACCES || e == EPERM)) return write_in_place(target, write);
        return e;
    }
    // A replaced file keeps its permission bits; a new one gets the usual ones.
    const mode_t mode = exists ? existing.st_mode & 07777 : new_file_mode();
    const int system_error = complete_and_rename(fd, temporary, target, write, mode);
    if (system_error != 0) ::unlink(temporary.c_str());
    return system_error;
}

bool make_folder(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0 || is_folder(path); }

bool is_folder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace zorv
