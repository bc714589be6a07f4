/*
 * Text is stripped of blanks, sign and base prefix by parse_int32, and parse_digits turns the rest
 * into a number, refusing it at the first bad or excess digit. settings_integer goes straight to
 * parse_digits for longer "0x" texts and turns a refusal into the fallback.
 */
#include "platform/text_to_integer.h"

namespace zorv {
namespace {

int digit_value(char c, int base)
{
    // A character that is no digit keeps the value `base`, so the last test refuses it just as it
    // refuses 'a' in base 10.
    int value = base;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    return value < base ? value : -1;
}

// Digits to the end of the text, at least one, with the sign applied; the
// magnitude is bounded by 2^31 so that it never overflows on the way.
std::optional<std::int32_t> parse_digits(std::string_view digits, int base, bool negative)
{
    if (digits.empty()) return std::nullopt;
    // The negative side reaches one further, so -2147483648 is accepted and 2147483648 is not.
    const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
    std::int64_t magnitude = 0;
    for (const char c : digits) {
        const int d = digit_value(c, base);
        if (d < 0) return std::nullopt;
        magnitude = magnitude * base + d;
        if (magnitude > limit) return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

bool starts_with_hex_prefix(std::string_view text)
{
    return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

}  // namespace

std::optional<std::int32_t> parse_int32(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    text.remove_prefix(i);

    // The sign is already taken, so "-$10" gives -16; a lone "$" leaves no digits and gives
    // nothing.
    if (!text.empty() && (text[0] == '$' || text[0] == 'x' || text[0] == 'X'))
        return parse_digits(text.substr(1), 16, negative);
    if (starts_with_hex_prefix(text)) return parse_digits(text.substr(2), 16, negative);
    return parse_digits(text, 10, negative);
}

std::int32_t settings_integer(std::string_view text, std::int32_t fallback)
{
    const std::optional<std::int32_t> value =
        text.size() > 2 && starts_with_hex_prefix(text) ? parse_digits(text.substr(2), 16, false) : parse_int32(text);
    return value.value_or(fallback);
}

}  // namespace zorv
