#include "platform/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

#include "core/errors.h"
#include "platform/ini_text.h"
#include "core/posix_file.h"
#include "platform/text_to_integer.h"

namespace zorv {
namespace {

constexpr std::size_t max_text_value = 2047;

// The file's text; nothing when there is a file but it cannot be read whole
// (no permission, not a regular file, a read that fails part way). A missing
// file reads as empty.
std::optional<std::string> read_whole_file(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return std::string();
        return std::nullopt;
    }
    // A pipe or a device of that name would never end, and holds nothing to keep.
    if (!S_ISREG(status.st_mode)) return std::nullopt;
    const file_descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) return std::nullopt;
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return text;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

settings_file::settings_file(std::string path) : path_(std::move(path))
{
    std::optional<std::string> text = read_whole_file(path_);
    readable_ = text.has_value();
    text_ = std::move(text).value_or(std::string());
}

std::string settings_file::read_string(std::string_view section, std::string_view key, std::string_view fallback) const
{
    const auto value = ini_value(text_, section, key);
    if (!value) return std::string(fallback);
    return value->substr(0, max_text_value);
}

std::int32_t settings_file::read_integer(std::string_view section, std::string_view key, std::int32_t fallback) const
{
    const auto value = ini_value(text_, section, key);
    return value ? settings_integer(*value, fallback) : fallback;
}

void settings_file::write_string(std::string_view section, std::string_view key, std::string_view value)
{
    // Replacing a file we could not read would lose whatever it holds.
    if (!readable_) fail(unable_to_write_text(path_));
    std::string text = with_ini_value(text_, section, key, value);
    int system_error = replace_file(path_, text);
    if (system_error == ENOENT) {
        // The first write at a new place: make its folder, then try once more.
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ignored);
        system_error = replace_file(path_, text);
    }
    if (system_error != 0) fail(unable_to_write_text(path_));
    text_ = std::move(text);
}

void settings_file::write_integer(std::string_view section, std::string_view key, std::int32_t value)
{
    write_string(section, key, std::to_string(value));
}

}  // namespace zorv
