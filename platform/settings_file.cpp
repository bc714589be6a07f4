#include "platform/settings_file.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/errors.h"
#include "platform/ini_text.h"
#include "platform/posix_file.h"
#include "platform/text_to_integer.h"

namespace zorv {
namespace {

constexpr std::size_t max_text_value = 2047;

std::string read_whole_file(const std::string& path)
{
    // Only a regular file is read: a pipe or a device of that name would never end.
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(path, ignored)) return {};
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

settings_file::settings_file(std::string path) : path_(std::move(path)), text_(read_whole_file(path_)) {}

std::string settings_file::read_string(std::string_view section, std::string_view key,
                                       std::string_view fallback) const
{
    const auto value = ini_value(text_, section, key);
    if (!value) return std::string(fallback);
    return value->substr(0, max_text_value);
}

std::int32_t settings_file::read_integer(std::string_view section, std::string_view key,
                                         std::int32_t fallback) const
{
    const auto value = ini_value(text_, section, key);
    return value ? settings_integer(*value, fallback) : fallback;
}

void settings_file::write_string(std::string_view section, std::string_view key, std::string_view value)
{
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
