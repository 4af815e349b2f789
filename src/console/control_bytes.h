#pragma once
// The control bytes of the PC keyboard that the console and its devices give a meaning.

#include <cstdint>

inline constexpr std::uint8_t KeyCtrlA = 1;
inline constexpr std::uint8_t KeyBreak = 3;  // Ctrl-C
inline constexpr std::uint8_t KeyCtrlD = 4;
inline constexpr std::uint8_t KeyCtrlF = 6;
inline constexpr std::uint8_t KeyBackspace = 8;
inline constexpr std::uint8_t KeyLineFeed = 10;
inline constexpr std::uint8_t KeyEnter = 13;
inline constexpr std::uint8_t KeyCtrlS = 19;
inline constexpr std::uint8_t KeyEsc = 27;
inline constexpr std::uint8_t KeyDelete = 127;
