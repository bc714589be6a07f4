// Any bytes as a settings file, and a value written into it: reading never
// fails, and after a write the key reads back as written while a key of
// another section keeps its value.

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/ini_text.h"

namespace {

// Names and values the program writes: no line breaks, no blanks or quotes at
// either end (reading trims those), no "=" or "]" in a name.
bool plain(std::string_view s, bool name)
{
    if (s.empty()) return !name;
    if (s.front() == ' ' || s.front() == '\t' || s.back() == ' ' || s.back() == '\t') return false;
    if (s.front() == '"' || s.front() == '\'' || s.front() == ';' || s.front() == '[') return false;
    for (const char c : s)
        if (c == '\r' || c == '\n' || c == '\0' || (name && (c == '=' || c == ']' || c == '['))) return false;
    return true;
}

// Section names are told apart without regard to case.
bool same_name(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first three lines name the section, the key and the value; the rest is the file.
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string_view parts[3];
    for (std::string_view& part : parts) {
        const std::size_t end = input.find('\n');
        part = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    }
    const auto [section, key, value] = parts;
    const std::string_view text = input;

    (void)zorv::ini_value(text, section, key);
    const auto other_before = zorv::ini_value(text, "other section", "kept");
    const std::string written = zorv::with_ini_value(text, section, key, value);
    if (!plain(section, true) || !plain(key, true) || !plain(value, false)) return 0;
    const auto read_back = zorv::ini_value(written, section, key);
    if (!read_back || *read_back != value) std::abort();
    if (!same_name(section, "other section") && zorv::ini_value(written, "other section", "kept") != other_before)
        std::abort();
    return 0;
}
