// Any text as an option value of zorvane-align, and any bytes as a JSON
// string: values are read or refused, never undefined behaviour; a frame or
// a set of offsets written out reads back as itself; a JSON string (written
// by the JSON library, as every report line is) is quoted, holds no raw
// control character and is valid UTF-8.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cli/options.h"
#include "cli/report.h"

namespace {

// Strict UTF-8: no stray continuation byte, no overlong form, no surrogate, nothing past U+10FFFF.
bool valid_utf8(const std::string& s)
{
    for (std::size_t k = 0; k < s.size();) {
        const auto c = static_cast<unsigned char>(s[k]);
        std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || k + n > s.size()) return false;
        std::uint32_t code = n == 1 ? c : c & (0x7F >> n);
        for (std::size_t i = 1; i < n; ++i) {
            const auto d = static_cast<unsigned char>(s[k + i]);
            if ((d & 0xC0) != 0x80) return false;
            code = code << 6 | (d & 0x3F);
        }
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        k += n;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace zorv::cli;
    using zorv::channel;
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)parse_channel(text);
    (void)parse_order(text);
    if (const auto frame = parse_frame(text)) {
        if (frame->width() <= 0 || frame->height() <= 0) std::abort();
        const std::string again = std::to_string(frame->left) + "," + std::to_string(frame->top) + "," +
                                  std::to_string(frame->width()) + "," + std::to_string(frame->height());
        if (parse_frame(again) != frame) std::abort();
    }
    if (const auto offsets = parse_offsets(text)) {
        std::string again;
        for (const channel c : {channel::red, channel::green, channel::blue})
            again +=
                (again.empty() ? "" : ",") + std::to_string((*offsets)[c].x) + "," + std::to_string((*offsets)[c].y);
        if (parse_offsets(again) != offsets) std::abort();
    }
    const std::string quoted = json_string(text);
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"' || !valid_utf8(quoted)) std::abort();
    for (std::size_t k = 1; k + 1 < quoted.size(); ++k) {
        const auto c = static_cast<unsigned char>(quoted[k]);
        if (c < 0x20) std::abort();
        if (c == '\\')
            ++k;  // an escape and what it escapes
        else if (c == '"')
            std::abort();
    }
    return 0;
}
