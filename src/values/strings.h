// Helpers for the system's blank-padded strings: comparing without trailing blanks, clipping,
// padding, centring, upper case, and numbers written without padding.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ascii_case.h"
#include "values/fixed_string.h"

namespace vandara::rt {

// An all-blank (or empty) string counts as false.
bool isBlank(std::string_view text);

// Without trailing blanks (clip) and without blanks on either side (trim).
std::string clip(std::string_view text);
std::string trim(std::string_view text);

// Compares as the records do: character by character as unsigned bytes, the shorter text padded
// with blanks, so trailing blanks never matter. Negative, zero or positive.
int compareText(std::string_view a, std::string_view b);
bool sameText(std::string_view a, std::string_view b);

// Exactly `width` characters: cut, or padded with blanks on the right (pad) or the left
// (rightJustify).
std::string pad(std::string_view text, size_t width);
std::string rightJustify(std::string_view text, size_t width);

// The text without its outer blanks, with (width - length + 1) / 2 blanks before it and the rest
// after, so an odd surplus puts the extra blank in front. A text longer than the width is cut.
std::string center(std::string_view text, size_t width);

// ASCII letters made capitals (upper) or small (lower), of a text or one character.
using platform::ascii::lower;
using platform::ascii::upper;

// A number in decimal without padding: "42", "-7".
std::string number(int64_t value);

// The number a text holds, blanks around it allowed: an optional sign and digits. Anything else,
// an empty text or a number beyond 64 bits gives nothing.
std::optional<int64_t> parseNumber(std::string_view text);

// The number a text starts with, as a numeric field reads it: blanks, a sign and digits, the rest
// ignored. "2:" gives 2, "x" gives 0; beyond 64 bits it stops at the largest number, so nothing
// wraps.
int64_t leadingNumber(std::string_view text);

}  // namespace vandara::rt
