#pragma once
// Integers as the settings file and the radius field hold them: text in,
// a signed 32-bit value out, or nothing when the text is not one.

#include <cstdint>
#include <optional>
#include <string_view>

namespace zorv {

// Optional leading blanks, an optional "+" or "-", then decimal digits, or
// hexadecimal digits of either case after "$", "x", "X", "0x" or "0X", up to
// the end of the text. Nothing when anything else follows, when there are no
// digits, or when the signed value does not fit in 32 bits.
[[nodiscard]] std::optional<std::int32_t> parse_int32(std::string_view text);

// A settings value: a text longer than two characters that begins with "0x"
// or "0X" is hexadecimal digits after the prefix; any other text is read by
// parse_int32. A text that is not an integer gives `fallback`.
[[nodiscard]] std::int32_t settings_integer(std::string_view text, std::int32_t fallback);

}  // namespace zorv
