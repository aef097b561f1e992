#pragma once
// The PC's sixteen colours: where each stands in a terminal's (ANSI)
// palette, and how VGA shows it. The PC numbers its colours blue-green-red,
// a terminal red-green-blue, so the two orders swap red and blue.
#include <array>
#include <cstdint>

namespace platform {

struct PcColour {
    int ansi;           // 0-7 the normal colours, 8-15 the bright ones
    std::uint32_t rgb;  // 0xRRGGBB
};

inline constexpr std::array<PcColour, 16> kPcColours{{
    {0, 0x000000},  {4, 0x0000AA},  {2, 0x00AA00},  {6, 0x00AAAA},   // black, blue, green, cyan
    {1, 0xAA0000},  {5, 0xAA00AA},  {3, 0xAA5500},  {7, 0xAAAAAA},   // red, magenta, brown, light grey
    {8, 0x555555},  {12, 0x5555FF}, {10, 0x55FF55}, {14, 0x55FFFF},  // dark grey, light blue, green, cyan
    {9, 0xFF5555},  {13, 0xFF55FF}, {11, 0xFFFF55}, {15, 0xFFFFFF},  // light red, magenta, yellow, white
}};

}  // namespace platform
