#pragma once
// The three colour channels, numbered by their byte's place in a pixel.

#include <array>
#include <cstddef>
#include <cstdint>

namespace zorv {

enum class channel : std::uint8_t { blue = 0, green = 1, red = 2 };

inline constexpr std::array<channel, 3> all_channels{channel::blue, channel::green, channel::red};

// The channel's byte in a pixel, and its place in arrays kept per channel.
[[nodiscard]] constexpr std::size_t index_of(channel c) { return static_cast<std::size_t>(c); }

// The channel's name in reports and options: "red", "green", "blue".
[[nodiscard]] constexpr const char* channel_name(channel c)
{
    return c == channel::red ? "red" : c == channel::green ? "green" : "blue";
}

// Something kept once per channel. Every per-channel array of the program is
// in this one order, blue, green, red (a pixel's byte order), and is indexed
// by channel, never by a number.
template <class T>
struct per_channel {
    std::array<T, 3> items{};
    [[nodiscard]] constexpr T& operator[](channel c) { return items[index_of(c)]; }
    [[nodiscard]] constexpr const T& operator[](channel c) const { return items[index_of(c)]; }
    friend constexpr bool operator==(const per_channel&, const per_channel&) = default;
};

}  // namespace zorv
