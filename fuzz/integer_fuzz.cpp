// Any text as an integer of the settings file or the radius field: a value or
// nothing, never undefined behaviour; and every 32-bit value written in
// decimal reads back as itself.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/text_to_integer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)zorv::parse_int32(text);
    (void)zorv::settings_integer(text, 8);
    if (size >= 4) {
        std::int32_t v = 0;
        std::memcpy(&v, data, 4);
        if (zorv::parse_int32(std::to_string(v)) != v || zorv::settings_integer(std::to_string(v), ~v) != v)
            std::abort();
    }
    return 0;
}
