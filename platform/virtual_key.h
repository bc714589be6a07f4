#pragma once
// Keys as one-byte virtual-key codes, the form in which the window's key
// handler receives them.

#include <cstdint>

namespace zorv::vk {

inline constexpr std::uint8_t none = 0x00;
inline constexpr std::uint8_t enter = 0x0D;
inline constexpr std::uint8_t left = 0x25;
inline constexpr std::uint8_t up = 0x26;
inline constexpr std::uint8_t right = 0x27;
inline constexpr std::uint8_t down = 0x28;

// The code of a toolkit key (a Qt::Key value): the arrows and Enter (either
// of its keys) by their codes, letters and digits by their upper-case
// characters, every other key as `none`.
[[nodiscard]] std::uint8_t from_qt_key(int qt_key);

}  // namespace zorv::vk
