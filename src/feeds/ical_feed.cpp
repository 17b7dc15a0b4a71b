// The feed's calendar, its events, and the /ICAL run that walks the items into the file.
#include "feeds/ical_feed.h"

#include <algorithm>

#include "control/errors.h"
#include "data/board.h"
#include "data/files.h"
#include "feeds/feed_file.h"
#include "feeds/feed_items.h"
#include "feeds/ical_lines.h"
#include "feeds/ical_time_zone.h"
#include "items/last_text_line.h"
#include "items/version.h"
#include "platform/clock.h"
#include "platform/settings.h"
#include "platform/time_zone.h"
#include "values/dates.h"
#include "values/strings.h"

namespace vandara::sysop {

namespace {
constexpr const char* kFileName = "vandara.ics";
constexpr int kMostPastDays = 100000;
// Subscribers' calendars drop what leaves the feed: a month back keeps the recent past in them.
constexpr int kDefaultPastDays = 31;

// Letters and digits of the board's name in lower case, the rest as single hyphens.
std::string uidDomainOf(std::string_view board) {
    std::string domain;
    for (const char c : board) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            domain += c;
        else if (c >= 'A' && c <= 'Z')
            domain += rt::lower(c);
        else if (!domain.empty() && domain.back() != '-')
            domain += '-';
    }
    while (!domain.empty() && domain.back() == '-') domain.pop_back();
    return domain.empty() ? "vandara" : domain;
}

int64_t localNow() { return secondsOfDayNumber(platform::clock().today()) + (platform::clock().timeOfDay() - 1) / 100; }

// A time value as seconds of the day, or nothing for an item without a time (or a time that no
// clock shows).
std::optional<int64_t> secondOfDay(int32_t time) {
    if (time < 1 || time > platform::Clock::kHundredthsPerDay) return std::nullopt;
    return (time - 1) / 100;
}

// The date of the last item in the file, or `from` when there is none from it on.
std::optional<int32_t> lastDate(int32_t from) {
    files::ITEMS.setToEnd(ITM_DateTimeKey).ignore();  // a failure is the read's too
    const rt::Outcome read = files::ITEMS.previous();
    if (read.code() == rt::err::kRecordNotAvailable) return from;
    if (!read) return std::nullopt;
    return std::max<int32_t>(ITM.ilEventDate, from);
}

// The number of past days the setting asks for; nothing when it is not a number of days.
std::optional<int> settingPastDays() {
    const std::string text = rt::trim(platform::setting("VANDARA_ICAL_PAST_DAYS"));
    if (text.empty()) return kDefaultPastDays;
    const std::optional<int64_t> days = rt::parseNumber(text);
    if (!days || *days < 0 || *days > kMostPastDays) return std::nullopt;
    return static_cast<int>(*days);
}
}  // namespace

IcalCalendar icalCalendar(int32_t from, int32_t last) {
    const std::string board = boardName();
    IcalCalendar calendar;
    calendar.name = board + " - Calendar of Events";
    // Every node of the board gives an item the same identifier: the board's name when the sysop
    // gives one, else the identity kept with the data files.
    const std::string identity = rt::trim(platform::setting("VANDARA_BOARD")).empty() ? boardIdentity() : "";
    calendar.uidDomain = identity.empty() ? uidDomainOf(board) : identity;
    calendar.tzid = icalZoneId(platform::zoneName());
    calendar.timeZone = icalTimeZone(calendar.tzid, platform::utcOfLocal(secondsOfDayNumber(from)),
                                     platform::utcOfLocal(secondsOfDayNumber(last + 1)));
    calendar.stamp = icalUtcTime(platform::utcOfLocal(localNow()));
    calendar.posters = publishPosters();
    return calendar;
}

IcalWriter::IcalWriter(std::string& out, const IcalCalendar& calendar)
    : out_(out), calendar_(calendar), dateTimePrefix_("DTSTART;TZID=" + calendar.tzid + ":") {}

void IcalWriter::begin() {
    appendContentLine(out_, "BEGIN:VCALENDAR");
    appendContentLine(out_, "VERSION:2.0");
    appendContentLine(out_, "PRODID:-//Vandara//Vandara " + std::string(calendar::kVersion) + "//EN");
    appendContentLine(out_, "CALSCALE:GREGORIAN");
    appendContentLine(out_, "METHOD:PUBLISH");
    for (const char* property : {"NAME:", "X-WR-CALNAME:"}) {
        line_ = property;
        appendIcalUtf8Text(line_, calendar_.name);
        appendContentLine(out_, line_);
    }
    appendContentLine(out_, "X-WR-TIMEZONE:" + calendar_.tzid);
    out_ += calendar_.timeZone;
}

void IcalWriter::event(const ItemRecord& item, const TextLines& text, int lastLine) {
    appendContentLine(out_, "BEGIN:VEVENT");
    line_ = "UID:" + std::to_string(item.ilID) + "@" + calendar_.uidDomain;
    appendContentLine(out_, line_);
    line_ = "DTSTAMP:" + calendar_.stamp;
    appendContentLine(out_, line_);
    if (const auto second = secondOfDay(item.ilEventTime))
        line_ = dateTimePrefix_ + icalLocalTime(secondsOfDayNumber(item.ilEventDate) + *second);
    else
        line_ = "DTSTART;VALUE=DATE:" + icalDate(item.ilEventDate);
    appendContentLine(out_, line_);
    line_ = "SUMMARY:";
    appendIcalText(line_, item.s70Desc.clippedView());
    appendContentLine(out_, line_);
    if (lastLine > 0) {
        line_ = "DESCRIPTION:";
        for (int k = 0; k < lastLine; ++k) {
            if (k > 0) line_ += "\\n";
            appendIcalText(line_, text[static_cast<size_t>(k)].clippedView());
        }
        appendContentLine(out_, line_);
    }
    if (calendar_.posters) {
        line_ = "CONTACT:";
        appendIcalText(line_, item.s40UserName.clippedView());
        appendContentLine(out_, line_);
    }
    appendContentLine(out_, "END:VEVENT");
}

void IcalWriter::end() { appendContentLine(out_, "END:VCALENDAR"); }

bool writeIcalFeed(std::optional<int> pastDays) {
    FeedFile file("ICAL", kFileName);
    if (!pastDays) pastDays = settingPastDays();
    if (!pastDays) {
        file.fail("VANDARA_ICAL_PAST_DAYS is not a number of days from 0 to " + std::to_string(kMostPastDays));
        return false;
    }
    const int32_t from = rt::TODAY() - *pastDays;
    const std::optional<int32_t> last = lastDate(from);
    if (!last) {
        file.fail(rt::errorText());
        return false;
    }
    const IcalCalendar calendar = icalCalendar(from, *last);
    if (!file.create()) return false;
    IcalWriter feed(file.text(), calendar);
    feed.begin();
    bool written = true;
    const bool read = walkItems(from, 0, [&] {
        feed.event(ITM, MMO.s70Line, LASTMEMOLINE(MMO.s70Line));
        written = file.pace();
        return written;
    });
    if (!read) file.fail(rt::errorText());
    if (!read || !written) return false;
    feed.end();
    return file.close();
}

}  // namespace vandara::sysop
