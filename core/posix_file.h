#pragma once
// The few file operations we make on the system directly: an owned descriptor,
// and replacing a file so that it is never seen half written (but where its
// folder takes no new file).

#include <sys/types.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace zorv {

class file_descriptor {
public:
    explicit file_descriptor(int fd) : fd_(fd) {}
    file_descriptor(file_descriptor&& other) noexcept : fd_(other.release()) {}
    ~file_descriptor();
    file_descriptor(const file_descriptor&) = delete;
    file_descriptor& operator=(const file_descriptor&) = delete;
    file_descriptor& operator=(file_descriptor&&) = delete;
    [[nodiscard]] int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// The permission bits a new file gets: 0666 less the process's umask.
[[nodiscard]] mode_t new_file_mode();

// Writes all of `bytes`, going on after interruptions; 0 or the errno.
[[nodiscard]] int write_all(int fd, std::string_view bytes);

// While it lives, has the system start writing the file open at `fd` to disk
// every few milliseconds, from a thread of its own that does not wait for the
// writing to end: a writer that makes a large file piece by piece then finds
// at its fsync only the last pieces still to go, not the whole file. Where no
// thread can be started, nothing is started early and the fsync does it all.
class background_writeback {
public:
    explicit background_writeback(int fd);
    ~background_writeback();
    background_writeback(const background_writeback&) = delete;
    background_writeback& operator=(const background_writeback&) = delete;

private:
    void run(int fd);
    std::mutex mutex_;
    std::condition_variable stop_asked_;
    bool stop_ = false;
    std::thread thread_;  // started once the rest is made
};

// Syncs the folder holding `path`, so that a rename into it outlives a power
// cut. Best effort, after the rename has happened: a folder that cannot be
// opened (one that may be written but not read) or synced keeps the rename
// as the file system keeps it.
void sync_folder_of(const std::string& path) noexcept;

// Whether `path` names a folder (or a link to one).
[[nodiscard]] bool is_folder(const std::string& path);

// Makes the folder `path` (not its parents); true when it is a folder afterwards.
[[nodiscard]] bool make_folder(const std::string& path);

// Writes `bytes` to a temporary file beside `path`, syncs it and renames it
// over `path`. A symbolic link is followed and its target replaced; a replaced
// file keeps its permission bits. An existing folder or a file we may not
// write is left alone. Returns 0, or the errno of the step that failed; on
// failure `path` is as it was. The one exception: where the folder takes no
// temporary file but the file itself may be written, it is written in place,
// and a failure part way leaves it part old, part new.
[[nodiscard]] int replace_file(const std::string& path, std::string_view bytes);

// The same, the contents written by `write(fd)` to the descriptor it is given
// (positioned at the start of an empty file or of the file written in place),
// which returns 0 or an errno.
[[nodiscard]] int replace_file_with(const std::string& path, const std::function<int(int fd)>& write);

}  // namespace zorv
