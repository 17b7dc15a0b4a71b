// Text from other calendars (UTF-8) as the door keeps it, in code page 437: a description on one
// line cut to its field, a text wrapped at blanks to the text's lines.
#pragma once

#include <string>
#include <string_view>

#include "data/records.h"

namespace vandara::sysop {

// Each character as its code page 437 byte; a few that code page lacks as look-alikes (curly
// quotes, dashes, the ellipsis); any other, and the characters the PC draws in place of control
// bytes, as "?"; tabs, line ends and no-break spaces as blanks; combining marks left out.
std::string cp437OfUtf8(std::string_view utf8);

// A SUMMARY as an item's description: one line of at most 70 characters.
std::string importedDesc(std::string_view utf8);

// A DESCRIPTION as an item's text: each of its lines wrapped at a blank (cut where a word is
// longer) to lines of 70 characters, as many as the text has (80).
TextLines importedText(std::string_view utf8);

}  // namespace vandara::sysop
