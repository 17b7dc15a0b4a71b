// The form colour values of the screen categories. Each category has a foreground and a background
// value of its own, so the colour set-up can recolour one category through the translation table.
#pragma once

#include "forms/colors.h"

namespace vandara::sysop {

inline const rt::Color kMenuColor = rt::Color::fromByte(0x1F);
inline const rt::Color kSelectedFieldColor = rt::Color::fromByte(0x5A);
inline const rt::Color kEntryFormColor = rt::Color::fromByte(0x79);
inline const rt::Color kEntryFieldColor = rt::Color::fromByte(0x78);
inline const rt::Color kMessageColor = rt::Color::fromByte(0x4E);
inline const rt::Color kPickListColor = rt::Color::fromByte(0x2B);
inline const rt::Color kSelectorBarColor = rt::Color::fromByte(0x6D);
inline const rt::Color kBackgroundColor = rt::Color::fromByte(0x30);

}  // namespace vandara::sysop
