/*
 * Turns the text of option values into channels, rectangles and shifts, and works out defaults
 * from the picture's size. A reader that cannot take a text whole gives nullopt, with no partial
 * value. The frame and offset readers both build on parse_integers, which settles the syntax and
 * the count, so they are left with what the numbers mean.
 */
#include "cli/options.h"

#include <algorithm>
#include <charconv>

namespace zorv::cli {

std::optional<channel> parse_channel(std::string_view text)
{
    if (text == "r" || text == "red") return channel::red;
    if (text == "g" || text == "green") return channel::green;
    if (text == "b" || text == "blue") return channel::blue;
    return std::nullopt;
}

std::optional<std::array<channel, 3>> parse_order(std::string_view text)
{
    if (text.size() != 3) return std::nullopt;
    std::array<channel, 3> order{};
    for (std::size_t k = 0; k < 3; ++k) {
        const std::optional<channel> c = parse_channel(text.substr(k, 1));
        // Just the k slots already filled are searched: the rest hold the zero value, which could
        // pass for a channel already seen. So "rgr" is refused at its second r.
        if (!c || std::find(order.begin(), order.begin() + std::ptrdiff_t(k), *c) != order.begin() + std::ptrdiff_t(k))
            return std::nullopt;
        order[k] = *c;
    }
    return order;
}

std::optional<std::vector<std::int32_t>> parse_integers(std::string_view text, std::size_t count)
{
    std::vector<std::int32_t> values;
    for (;;) {
        const std::size_t comma = std::min(text.find(','), text.size());
        const std::string_view item = text.substr(0, comma);
        // std::from_chars takes no leading plus, so one is stepped over, except before a minus:
        // "+5" reads as 5, while "+-5" and a lone "+" are refused.
        const char* first = item.data() + (item.starts_with('+') && item.size() > 1 && item[1] != '-' ? 1 : 0);
        std::int32_t v = 0;
        const auto [end, ec] = std::from_chars(first, item.data() + item.size(), v);
        if (item.empty() || ec != std::errc{} || end != item.data() + item.size()) return std::nullopt;
        values.push_back(v);
        if (comma == text.size()) break;
        text.remove_prefix(comma + 1);
    }
    if (values.size() != count) return std::nullopt;
    return values;
}

std::optional<rect> parse_frame(std::string_view text)
{
    const auto v = parse_integers(text, 4);
    if (!v || (*v)[2] <= 0 || (*v)[3] <= 0) return std::nullopt;
    std::int32_t right = 0, bottom = 0;
    if (__builtin_add_overflow((*v)[0], (*v)[2], &right) || __builtin_add_overflow((*v)[1], (*v)[3], &bottom))
        return std::nullopt;
    return rect{(*v)[0], (*v)[1], right, bottom};
}

std::optional<channel_shifts> parse_offsets(std::string_view text)
{
    const auto v = parse_integers(text, 6);
    if (!v) return std::nullopt;
    channel_shifts offsets;
    offsets[channel::red] = {(*v)[0], (*v)[1]};
    offsets[channel::green] = {(*v)[2], (*v)[3]};
    offsets[channel::blue] = {(*v)[4], (*v)[5]};
    return offsets;
}

int default_radius(size frame) { return std::max(least_radius, std::min(frame.width, frame.height) / 20); }

rect default_frame(size frame)
{
    // 2LL widens the product, so doubling a large side cannot overflow. A width of 1003 gives left
    // 401 and right 601.
    const int left = static_cast<int>(2LL * frame.width / 5), top = static_cast<int>(2LL * frame.height / 5);
    return {left, top, left + frame.width / 5, top + frame.height / 5};
}

}  // namespace zorv::cli
