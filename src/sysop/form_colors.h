// The form colour values of the screen categories. Each category has a foreground and a background
// value of its own, so the colour set-up can recolour one category through the translation table.
#pragma once

#include "forms/colors.h"

namespace vandara::sysop {

inline constexpr rt::Color kMenuColor = rt::Color::fromByte(0x1F);
inline constexpr rt::Color kSelectedFieldColor = rt::Color::fromByte(0x5A);
inline constexpr rt::Color kEntryFormColor = rt::Color::fromByte(0x79);
inline constexpr rt::Color kEntryFieldColor = rt::Color::fromByte(0x78);
inline constexpr rt::Color kMessageColor = rt::Color::fromByte(0x4E);
inline constexpr rt::Color kPickListColor = rt::Color::fromByte(0x2B);
inline constexpr rt::Color kSelectorBarColor = rt::Color::fromByte(0x6D);
inline constexpr rt::Color kBackgroundColor = rt::Color::fromByte(0x30);

}  // namespace vandara::sysop
