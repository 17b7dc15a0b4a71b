// Escaping, folding and the date forms of iCalendar.
#include "feeds/ical_lines.h"

#include <cstdio>

#include "feeds/feed_items.h"
#include "values/dates.h"

namespace vandara::sysop {

namespace {
bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The escape a TEXT value needs for a character, or nothing. Line breaks are the writer's own
// "\n": a byte 10 in an item's text is the PC's picture for it.
const char* textEscape(char c) {
    switch (c) {
        case '\\': return "\\\\";
        case ';': return "\\;";
        case ',': return "\\,";
        default: return nullptr;
    }
}

constexpr int32_t kEpochDay = 61730;  // the day number of 1 January 1970
}  // namespace

void appendContentLine(std::string& out, std::string_view line) {
    size_t limit = kIcalLineOctets;  // the first line's; later ones spend one on their blank
    while (line.size() > limit) {
        size_t cut = limit;
        while (cut > 0 && isContinuation(line[cut])) --cut;
        out.append(line.substr(0, cut));
        out += "\r\n ";
        line.remove_prefix(cut);
        limit = kIcalLineOctets - 1;
    }
    out.append(line);
    out += "\r\n";
}

void appendIcalText(std::string& out, std::string_view cp437) {
    for (const char c : cp437) {
        if (const char* escape = textEscape(c))
            out += escape;
        else
            appendGlyph(out, static_cast<unsigned char>(c));
    }
}

void appendIcalUtf8Text(std::string& out, std::string_view utf8) {
    for (const char c : utf8) {
        if (const char* escape = textEscape(c))
            out += escape;
        else
            out += c;
    }
}

std::string icalDate(int32_t dayNumber) { return rt::yearMonthDay(dayNumber, ""); }

std::string icalLocalTime(int64_t localSeconds) {
    const int64_t days = (localSeconds >= 0 ? localSeconds : localSeconds - 86399) / 86400;
    const int64_t second = localSeconds - days * 86400;
    char text[16];
    std::snprintf(text, sizeof text, "T%02d%02d%02d", static_cast<int>(second / 3600),
                  static_cast<int>(second / 60 % 60), static_cast<int>(second % 60));
    return icalDate(static_cast<int32_t>(kEpochDay + days)) + text;
}

std::string icalUtcTime(int64_t utc) { return icalLocalTime(utc) + "Z"; }

int64_t secondsOfDayNumber(int32_t dayNumber) { return (static_cast<int64_t>(dayNumber) - kEpochDay) * 86400; }

}  // namespace vandara::sysop
