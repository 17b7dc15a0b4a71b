// What the calendar feed and the calendar page share: the walk over the items of a span of dates
// with their texts, the sysop's settings for both, and the glyphs of code page 437 in UTF-8.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "data/records.h"
#include "platform/cp437.h"

namespace vandara::sysop {

// Walks ITEMS.DAT along ITM:DateTimeKey from the first item of `from` to the last of `until`
// (0: to the end), with each item in ITM and its text in MMO.s70Line, while `each` gives true.
// False when a read failed; the error is left.
bool walkItems(int32_t from, int32_t until, const std::function<bool()>& each);

// Text from outside as clean UTF-8: control characters read as blanks and bytes that are not
// UTF-8 as "?".
std::string cleanUtf8(std::string_view text);

// The board's name, VANDARA_BOARD, else the host name: it names the calendar and goes into every
// event's identifier. Control characters read as blanks and bytes that are not UTF-8 as "?".
std::string boardName();

// VANDARA_FEED_POSTERS: the posters' names are published only when the sysop says so.
bool publishPosters();

// Appends a byte of code page 437 as its glyph in UTF-8; byte 0, which the PC shows as a blank,
// as a blank.
inline void appendGlyph(std::string& out, unsigned char byte) {
    if (byte >= 0x20 && byte < 0x7F)
        out += static_cast<char>(byte);
    else if (byte == 0)
        out += ' ';
    else
        platform::appendUtf8(out, platform::cp437ToUnicode(byte));
}

}  // namespace vandara::sysop
