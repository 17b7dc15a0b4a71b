// iCalendar content lines: text values escaped and turned from code page 437 into UTF-8, and lines
// folded at 75 octets, each ended by CR LF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vandara::sysop {

constexpr size_t kIcalLineOctets = 75;

// Appends the line, folded: a line longer than 75 octets goes on in lines that start with a blank,
// never splitting a UTF-8 character.
void appendContentLine(std::string& out, std::string_view line);

// Appends code page 437 text as an escaped TEXT value: backslash, semicolon and comma get a
// backslash before them, and each byte becomes its glyph in UTF-8 (byte 0, a blank on the PC, a
// blank).
void appendIcalText(std::string& out, std::string_view cp437);

// Appends UTF-8 text without control characters (a cleaned setting, a zone's abbreviation) as an
// escaped TEXT value.
void appendIcalUtf8Text(std::string& out, std::string_view utf8);

// "19930305", "19930305T180000", "19930305T170000Z" for day numbers, times and instants.
std::string icalDate(int32_t dayNumber);
std::string icalLocalTime(int64_t localSeconds);  // seconds since 1970-01-01 00:00 on the wall clock
std::string icalUtcTime(int64_t utc);

// Seconds from 1970-01-01 00:00 to the start of a day number.
int64_t secondsOfDayNumber(int32_t dayNumber);

}  // namespace vandara::sysop
