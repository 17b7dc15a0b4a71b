// Fuzzes the reading of other calendars' files with whatever a web server, a calendar program or a
// broken download may hand over: a file that does not parse gives its line and nothing else; every
// occurrence is of an event that was not refused, on a date the calendar holds (within the days
// asked for when it recurs); every message is printable; the texts an item gets hold no control
// byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "feeds/ical_reader.h"
#include "feeds/imported_text.h"
#include "fuzz_support.h"
#include "values/dates.h"

namespace {

#define CHECK(condition) ((condition) ? void() : vandara::fuzz::fail(#condition, __FILE__, __LINE__))

bool printable(std::string_view text) {
    for (const char c : text)
        if (c < 0x20 || c >= 0x7F) return false;
    return true;
}

bool noControlBytes(std::string_view cp437) {
    for (const char c : cp437) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}

void checkNote(const vandara::sysop::IcalNote& note, int lines) {
    CHECK(note.line >= 1 && note.line <= lines);
    CHECK(printable(note.text()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vandara;
    static const bool zoneSet = [] {
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
        return true;
    }();
    CHECK(zoneSet);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    int lines = 1;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++lines;

    const int32_t from = rt::DATE(3, 20, 2026), until = from + 60;
    const sysop::IcalReading reading = sysop::readIcal(text, from, until);
    if (reading.failure) {
        CHECK(reading.occurrences.empty() && reading.refused.empty() && reading.refusedUids.empty());
        checkNote(*reading.failure, lines);
        return 0;
    }
    for (const sysop::IcalNote& note : reading.refused) {
        checkNote(note, lines);
        CHECK(note.uid.empty() || reading.refusedUids.contains(note.uid));
    }
    for (const sysop::IcalOccurrence& occurrence : reading.occurrences) {
        CHECK(!occurrence.uid.empty() && !reading.refusedUids.contains(occurrence.uid));
        CHECK(occurrence.line >= 1 && occurrence.line <= lines);
        CHECK(rt::yearOf(occurrence.date) >= rt::kFirstYear && rt::yearOf(occurrence.date) <= rt::kLastYear);
        CHECK(occurrence.key.empty() || (occurrence.date >= from && occurrence.date <= until));
        CHECK(occurrence.time >= 0 && occurrence.time <= 8640000);
        CHECK(noControlBytes(sysop::importedDesc(occurrence.summary)));
        for (const auto& line : sysop::importedText(occurrence.description)) CHECK(noControlBytes(line.view()));
    }
    return 0;
}
