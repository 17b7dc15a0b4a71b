// The screen categories the colour set-up recolours, the default colour table and the colour names.
#pragma once

#include <array>
#include <string_view>

#include "forms/colors.h"

namespace vandara::sysop {

struct ColorCategory {
    std::string_view name;  // as the set-up's menu shows it
    int foregroundEntry;    // the table entries (from 1) that hold its colours
    int backgroundEntry;
};

// In menu order.
inline constexpr std::array<ColorCategory, 8> kColorCategories{{
    {"Menus", 16, 2},
    {"Selected Field", 11, 6},
    {"Data Entry Forms", 10, 8},
    {"Data Entry Fields", 9, 8},
    {"Messages", 15, 5},
    {"Scrolling Pick Lists", 12, 3},
    {"Scroll selector bar", 14, 7},
    {"Main screen background", 1, 4},
}};

inline constexpr rt::ColorTable kDefaultColorTable{0,  1,  2,  3,  7,  7,  7,  3,  8,  1,  8,  11, 12, 8,  8,  15,
                                                   16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};

// "Black" to "Bright White" for the colour values 0 to 15.
inline constexpr std::array<std::string_view, 16> kColorNames{
    "Black", "Blue",       "Green",       "Cyan",       "Red",       "Magenta",       "Brown",  "White",
    "Gray",  "Light Blue", "Light Green", "Light Cyan", "Light Red", "Light Magenta", "Yellow", "Bright White"};

}  // namespace vandara::sysop
