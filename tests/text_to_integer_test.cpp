/*
 * Checks how a setting's text becomes a 32-bit integer. The table test goes through
 * settings_integer, which returns the caller's default for text that is no integer; the second
 * test calls parse_int32 directly, whose result tests false on failure.
 */
#include "platform/text_to_integer.h"

#include <gtest/gtest.h>

namespace zorv {
namespace {

// No case expects this number from its own text, so getting it back proves that the default was
// taken.
constexpr std::int32_t fallback = -7777;

TEST(text_to_integer, settings_values_convert_or_give_the_default)
{
    // Blanks may lead but not trail, and a sign goes before a hexadecimal prefix, not after. The
    // lowest value is written as a subtraction because 2147483648 does not fit a 32-bit int before
    // the minus applies.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"", fallback},
        {"0", 0},
        {"768", 768},
        {"007", 7},
        {"+5", 5},
        {"-5", -5},
        {"  42", 42},
        {"\t42", 42},
        {"42 ", fallback},
        {"- 5", fallback},
        {"+", fallback},
        {"-", fallback},
        {"$1F", 31},
        {"$1f", 31},
        {"x1F", 31},
        {"X10", 16},
        {"-$10", -16},
        {"  -0x1F", -31},
        {"0x300", 768},
        {"0X300", 768},
        {"0xffff", 65535},
        {"0x7FFFFFFF", 2147483647},
        {"0x80000000", fallback},
        {"0x-5", fallback},
        {"0x 5", fallback},
        {"0xg", fallback},
        {"$", fallback},
        {"x", fallback},
        {"0x", fallback},
        {"abc", fallback},
        {"12ab", fallback},
        {"1.5", fallback},
        {"2147483647", 2147483647},
        {"2147483648", fallback},
        {"-2147483648", -2147483647 - 1},
        {"-2147483649", fallback},
        {"99999999999999999999", fallback},
        {"00000000000000000000012", 12},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(settings_integer(text, fallback), expected) << '"' << text << '"';
}

TEST(text_to_integer, a_lone_prefix_or_a_sign_is_no_integer)
{
    // The radius field reads its text by this rule alone.
    EXPECT_EQ(parse_int32("0x10"), 16);
    EXPECT_EQ(parse_int32("-0x10"), -16);
    for (const char* text : {"", "0x", "-0x", "$", " ", "8 8"}) EXPECT_FALSE(parse_int32(text)) << text;
}

}  // namespace
}  // namespace zorv
