// The file is unfolded here and handed to libical's parser one content line at a time, so that the
// line that breaks it is known; the components libical builds are then matched with the lines they
// began on (both come in the order the components end). Recurrence is libical's: its iterator for
// RRULE, its zones for TZID, with RDATE, EXDATE and RECURRENCE-ID applied to what it gives.
#include "feeds/ical_reader.h"

#include <libical/ical.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

#include "feeds/feed_items.h"
#include "feeds/ical_lines.h"
#include "platform/time_zone.h"
#include "values/dates.h"
#include "values/strings.h"

namespace vandara::sysop {

namespace {
constexpr size_t kLongestLine = 1 << 20;    // a content line, unfolded
constexpr int kMostSteps = 100000;          // of one rule's iterator
constexpr size_t kMostOccurrences = 10000;  // of one event
constexpr size_t kMostInFile = 200000;      // of all the file's events

struct ComponentFree {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentFree>;
struct ParserFree {
    void operator()(icalparser* p) const { icalparser_free(p); }
};
struct IteratorFree {
    void operator()(icalrecur_iterator* i) const { icalrecur_iterator_free(i); }
};

// Outside text in a message for the console and the log: printable ASCII, and not too long.
std::string shown(std::string_view text) {
    std::string out;
    for (const char c : text.substr(0, 60)) out += c >= 0x20 && c < 0x7F ? c : '?';
    return text.size() > 60 ? out + "..." : out;
}

struct ContentLine {
    std::string text;
    int number = 0;  // of the line it begins on
};

// The content lines, unfolded: a line that begins with a blank or a tab goes on the one before.
// Lines end in CR LF, LF or CR.
std::vector<ContentLine> contentLines(std::string_view text, std::optional<IcalNote>& failure) {
    std::vector<ContentLine> lines;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    int number = 0;
    while (!text.empty() && !failure) {
        const size_t end = std::min(text.find_first_of("\r\n"), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(text.size(), end + (text.substr(end).starts_with("\r\n") ? 2 : 1)));
        ++number;
        if (line.find('\0') != std::string_view::npos) {
            failure = IcalNote{number, {}, "a NUL byte: this is no text file"};
        } else if (!lines.empty() && (line.starts_with(' ') || line.starts_with('\t'))) {
            lines.back().text.append(line.substr(1));
        } else {
            lines.push_back({std::string(line), number});
        }
        if (!lines.empty() && lines.back().text.size() > kLongestLine)
            failure = IcalNote{lines.back().number, {}, "a line of more than 1 MiB"};
    }
    return lines;
}

// The name of a content line ("DTSTART" of "DTSTART;TZID=...:..."), in capitals.
std::string nameOf(std::string_view line) { return rt::upper(line.substr(0, line.find_first_of(";:"))); }

// A line libical refuses only for a name it does not know: well formed, so passed over as an
// extension of another calendar program.
bool unknownProperty(std::string_view line) {
    const std::string name = nameOf(line);
    const bool token = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    });
    return token && line.find(':') != std::string_view::npos &&
           icalproperty_string_to_kind(name.c_str()) == ICAL_NO_PROPERTY;
}

// Where a component began and ended.
struct Span {
    int begin = 0, end = 0;
};

// The file through libical's parser: its calendars, and each component's lines in the order the
// components end.
struct Parsed {
    std::vector<Component> calendars;
    std::vector<Span> spans;
    std::optional<IcalNote> failure;

    explicit Parsed(std::string_view text) {
        std::vector<ContentLine> lines = contentLines(text, failure);
        const std::unique_ptr<icalparser, ParserFree> parser(icalparser_new());
        std::vector<Open> open;
        for (size_t index = 0; index < lines.size(); ++index) {
            ContentLine& line = lines[index];
            if (failure) break;
            if (line.text.find_first_not_of(" \t") == std::string::npos) continue;
            const std::string name = nameOf(line.text);
            const size_t colon = line.text.find(':');
            const std::string value =
                colon == std::string::npos ? std::string() : rt::upper(rt::trim(line.text.substr(colon + 1)));
            if (open.empty() && name != "BEGIN") {
                fail(line.number, calendars.empty() ? "no BEGIN:VCALENDAR before \"" + shown(line.text) + "\""
                                                    : "\"" + shown(line.text) + "\" after the calendar's end");
                break;
            }
            if (open.empty() && value != "VCALENDAR") {
                fail(line.number, "BEGIN:" + shown(value) + " where a calendar begins: this is no iCalendar file");
                break;
            }
            if (name == "END" && value != open.back().name) {
                fail(line.number,
                     "END:" + shown(value) + " where BEGIN:" + shown(open.back().name) + " of line " +
                         std::to_string(lines[open.back().index].number) + " ends",
                     uidOfOpenEvent(lines, open));
                break;
            }
            icalcomponent* done = icalparser_add_line(parser.get(), line.text.data());
            if (done) calendars.emplace_back(done);
            if (icalparser_get_state(parser.get()) == ICALPARSER_ERROR && !unknownProperty(line.text)) {
                fail(line.number, "cannot read \"" + shown(line.text) + "\"", uidOfOpenEvent(lines, open));
                break;
            }
            if (name == "BEGIN") open.push_back({value, index});
            if (name == "END") {
                spans.push_back({lines[open.back().index].number, line.number});
                open.pop_back();
            }
        }
        if (!failure && !open.empty())
            fail(lines[open.back().index].number, "BEGIN:" + shown(open.back().name) + " is never ended",
                 uidOfOpenEvent(lines, open));
        if (!failure && calendars.empty()) fail(std::max(1, static_cast<int>(lines.size())), "no calendar in the file");
        // What the parser still holds of an unfinished calendar, gathered into one component so
        // that freeing the parser frees each of them once.
        if (failure) icalparser_clean(parser.get());
    }

private:
    struct Open {
        std::string name;
        size_t index;  // of its BEGIN line
    };

    void fail(int line, std::string what, std::string uid = {}) {
        failure = IcalNote{line, std::move(uid), std::move(what)};
    }

    // The UID of the event a broken line stands in, from the event's own lines.
    static std::string uidOfOpenEvent(const std::vector<ContentLine>& lines, const std::vector<Open>& open) {
        const auto event = std::find_if(open.begin(), open.end(), [](const Open& o) { return o.name == "VEVENT"; });
        if (event == open.end()) return {};
        for (size_t k = event->index + 1; k < lines.size(); ++k) {
            const std::string name = nameOf(lines[k].text);
            if (name == "UID") return rt::trim(cleanUtf8(lines[k].text.substr(lines[k].text.find(':') + 1)));
            if (name == "END" && rt::upper(rt::trim(lines[k].text.substr(lines[k].text.find(':') + 1))) == "VEVENT")
                break;
        }
        return {};
    }
};

std::string uidOf(icalcomponent* event) {
    const char* uid = icalcomponent_get_uid(event);
    return uid ? rt::trim(cleanUtf8(uid)) : std::string();
}

// A date-time property's time in the zone its TZID names: the file's own VTIMEZONE of that name,
// else libical's zone of it. Nothing, with the reason, when it cannot be read or the zone is
// unknown.
std::optional<icaltimetype> zonedTime(icalproperty* property, icaltimetype time, std::string& problem) {
    if (icaltime_is_null_time(time) || !icaltime_is_valid_time(time)) {
        problem = "cannot be read";
        return std::nullopt;
    }
    icalparameter* tzid = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
    if (time.is_date || icaltime_is_utc(time) || !tzid) return time;
    const char* name = icalparameter_get_tzid(tzid);
    icaltimezone* zone = nullptr;
    for (icalcomponent* c = icalproperty_get_parent(property); c && !zone; c = icalcomponent_get_parent(c))
        zone = icalcomponent_get_timezone(c, name);
    if (!zone) zone = icaltimezone_get_builtin_timezone_from_tzid(name);
    if (!zone) zone = icaltimezone_get_builtin_timezone(name);
    if (!zone) {
        problem = "names a time zone that is not known: " + shown(name);
        return std::nullopt;
    }
    icaltime_set_timezone(&time, zone);
    return time;
}

// A start on the door's clock.
struct Local {
    int32_t date = 0;
    int32_t time = 0;
};

Local localOf(const icaltimetype& t) {
    const int32_t day = rt::DATE(t.month, t.day, t.year);
    if (t.is_date) return {day, 0};
    int64_t wall = secondsOfDayNumber(day) + int64_t{t.hour} * 3600 + int64_t{t.minute} * 60 + t.second;
    if (t.zone) {
        const int64_t utc = icaltime_as_timet_with_zone(t, t.zone);
        wall = utc + platform::zoneAt(utc).offset;
    }
    const int64_t days = (wall >= 0 ? wall : wall - 86399) / 86400;
    const int64_t second = wall - days * 86400;
    return {static_cast<int32_t>(days + rt::DATE(1, 1, 1970)), static_cast<int32_t>(second * 100 + 1)};
}

bool inCalendar(int32_t date) { return rt::yearOf(date) >= rt::kFirstYear && rt::yearOf(date) <= rt::kLastYear; }

// Which occurrence a start is: its date, its instant in UTC, or its time on a floating clock.
std::string keyOf(const icaltimetype& t) {
    char text[24];
    if (t.is_date) {
        std::snprintf(text, sizeof text, "%04d%02d%02d", t.year, t.month, t.day);
    } else if (t.zone) {
        const icaltimetype u =
            icaltime_from_timet_with_zone(icaltime_as_timet_with_zone(t, t.zone), 0, icaltimezone_get_utc_timezone());
        std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02dZ", u.year, u.month, u.day, u.hour, u.minute,
                      u.second);
    } else {
        std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                      t.second);
    }
    return text;
}

bool cancelled(icalcomponent* event) { return icalcomponent_get_status(event) == ICAL_STATUS_CANCELLED; }

std::string textOf(const char* text) { return text ? text : ""; }

// The components of one UID: the event, and its changed occurrences by the start they replace.
struct Series {
    std::string uid;
    icalcomponent* master = nullptr;
    int masterLine = 0;
    struct Change {
        icalcomponent* event;
        int line;
    };
    std::map<std::string, Change> changes;
};

// Turns the events of the file into occurrences within the window.
class Expansion {
public:
    Expansion(IcalReading& reading, int32_t from, int32_t until) : reading_(reading), from_(from), until_(until) {}

    void add(icalcomponent* event, int line) {
        const std::string uid = uidOf(event);
        if (uid.empty()) {
            reading_.refused.push_back({line, {}, "no UID: an event must have one to be kept in step"});
            return;
        }
        const auto [place, added] = seriesOfUid_.emplace(uid, series_.size());
        if (added) {
            series_.emplace_back();
            series_.back().uid = uid;
        }
        Series& series = series_[place->second];
        if (icalproperty* id = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY)) {
            std::string problem;
            const auto original = zonedTime(id, icalproperty_get_recurrenceid(id), problem);
            if (!original) return refuse(line, uid, "its RECURRENCE-ID " + problem);
            if (!series.changes.emplace(keyOf(*original), Series::Change{event, line}).second)
                return refuse(line, uid, "a second change of the occurrence " + keyOf(*original));
            return;
        }
        if (series.master)
            return refuse(line, uid,
                          "a second event with this UID (the first at line " + std::to_string(series.masterLine) + ")");
        series.master = event;
        series.masterLine = line;
    }

    void expand() {
        for (const Series& series : series_) {
            if (reading_.failure) return;
            if (!reading_.refusedUids.contains(series.uid)) expand(series);
        }
        std::stable_sort(reading_.occurrences.begin(), reading_.occurrences.end(),
                         [](const IcalOccurrence& a, const IcalOccurrence& b) {
                             return std::pair(a.date, a.time) < std::pair(b.date, b.time);
                         });
    }

private:
    void refuse(int line, const std::string& uid, std::string what) {
        reading_.refused.push_back({line, uid, std::move(what)});
        reading_.refusedUids.insert(uid);
    }

    std::optional<icaltimetype> startOf(icalcomponent* event, int line, const std::string& uid) {
        icalproperty* start = icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY);
        if (!start) {
            refuse(line, uid, "no DTSTART");
            return std::nullopt;
        }
        std::string problem;
        const auto time = zonedTime(start, icalproperty_get_dtstart(start), problem);
        if (!time) refuse(line, uid, "its DTSTART " + problem);
        return time;
    }

    void occurrence(const Series& series, icalcomponent* event, int line, std::string key, const Local& local) {
        const auto text = [&](const char* (*get)(icalcomponent*)) {
            const char* own = get(event);
            return textOf(own || !series.master ? own : get(series.master));
        };
        pending_.push_back({series.uid, std::move(key), line, local.date, local.time, text(icalcomponent_get_summary),
                            text(icalcomponent_get_description)});
    }

    bool inWindow(const Local& local) const { return local.date >= from_ && local.date <= until_; }

    void expand(const Series& series) {
        pending_.clear();
        icalcomponent* master = series.master;
        const bool recurs =
            !series.changes.empty() || (master && (icalcomponent_get_first_property(master, ICAL_RRULE_PROPERTY) ||
                                                   icalcomponent_get_first_property(master, ICAL_RDATE_PROPERTY)));
        if (master) {
            const auto start = startOf(master, series.masterLine, series.uid);
            if (!start) return;
            if (!recurs) {
                const Local local = localOf(*start);
                if (!inCalendar(local.date))
                    return refuse(series.masterLine, series.uid, "a date outside the calendar (1801 to 2099)");
                if (!cancelled(master)) occurrence(series, master, series.masterLine, {}, local);
                return keep();
            }
            std::map<std::string, icaltimetype> starts;
            if (!startsOf(series, *start, starts)) return;
            if (!cancelled(master))
                for (const auto& [key, time] : starts)
                    if (!series.changes.contains(key))
                        occurrence(series, master, series.masterLine, key, localOf(time));
        }
        for (const auto& [key, change] : series.changes) {
            if (cancelled(change.event)) continue;
            const auto start = startOf(change.event, change.line, series.uid);
            if (!start) return;
            const Local local = localOf(*start);
            if (inWindow(local)) occurrence(series, change.event, change.line, key, local);
        }
        if (pending_.size() > kMostOccurrences)
            return refuse(series.masterLine, series.uid,
                          "more than " + std::to_string(kMostOccurrences) + " occurrences in the days imported");
        keep();
    }

    void keep() {
        reading_.occurrences.insert(reading_.occurrences.end(), pending_.begin(), pending_.end());
        if (reading_.occurrences.size() > kMostInFile && !reading_.failure && !pending_.empty())
            reading_.failure = IcalNote{pending_.front().line, pending_.front().uid,
                                        "more than " + std::to_string(kMostInFile) + " occurrences in one file"};
    }

    // The starts of a recurring event within the window, by occurrence: DTSTART, its rules and
    // dates, less its exceptions. False when the event was refused.
    bool startsOf(const Series& series, const icaltimetype& start, std::map<std::string, icaltimetype>& starts) {
        icalcomponent* master = series.master;
        const auto consider = [&](const icaltimetype& time) {
            if (inWindow(localOf(time))) starts.emplace(keyOf(time), time);
        };
        consider(start);
        for (icalproperty* p = icalcomponent_get_first_property(master, ICAL_RRULE_PROPERTY); p;
             p = icalcomponent_get_next_property(master, ICAL_RRULE_PROPERTY)) {
            const icalrecurrencetype rule = icalproperty_get_rrule(p);
            const std::unique_ptr<icalrecur_iterator, IteratorFree> steps(
                rule.freq == ICAL_NO_RECURRENCE ? nullptr : icalrecur_iterator_new(rule, start));
            if (!steps) {
                refuse(series.masterLine, series.uid, "its RRULE cannot be read");
                return false;
            }
            // A rule counted from DTSTART must be walked from there; any other starts near the window.
            const rt::CivilDate near = rt::civilDate(from_ - 2);
            icaltimetype skip = start;
            skip.year = near.year, skip.month = near.month, skip.day = near.day;
            skip.hour = skip.minute = skip.second = 0;
            if (rule.count == 0 && icaltime_compare(skip, start) > 0) icalrecur_iterator_set_start(steps.get(), skip);
            int taken = 0;
            for (icaltimetype t = icalrecur_iterator_next(steps.get()); !icaltime_is_null_time(t);
                 t = icalrecur_iterator_next(steps.get())) {
                if (++taken > kMostSteps) {
                    refuse(series.masterLine, series.uid, "its RRULE gives too many occurrences to walk");
                    return false;
                }
                if (localOf(t).date > until_) break;
                consider(t);
            }
        }
        std::string problem;
        for (icalproperty* p = icalcomponent_get_first_property(master, ICAL_RDATE_PROPERTY); p;
             p = icalcomponent_get_next_property(master, ICAL_RDATE_PROPERTY)) {
            const icaldatetimeperiodtype date = icalproperty_get_rdate(p);
            const auto time = zonedTime(p, icaltime_is_null_time(date.time) ? date.period.start : date.time, problem);
            if (!time) {
                refuse(series.masterLine, series.uid, "its RDATE " + problem);
                return false;
            }
            consider(*time);
        }
        for (icalproperty* p = icalcomponent_get_first_property(master, ICAL_EXDATE_PROPERTY); p;
             p = icalcomponent_get_next_property(master, ICAL_EXDATE_PROPERTY)) {
            const auto time = zonedTime(p, icalproperty_get_exdate(p), problem);
            if (!time) {
                refuse(series.masterLine, series.uid, "its EXDATE " + problem);
                return false;
            }
            starts.erase(keyOf(*time));
            // A date alone takes out the occurrences of that day on the event's own clock.
            if (time->is_date && !start.is_date)
                std::erase_if(starts, [&](const auto& entry) {
                    const icaltimetype& t = entry.second;
                    return t.year == time->year && t.month == time->month && t.day == time->day;
                });
        }
        return true;
    }

    IcalReading& reading_;
    const int32_t from_, until_;
    std::vector<Series> series_;  // in the order the file names them
    std::map<std::string, size_t> seriesOfUid_;
    std::vector<IcalOccurrence> pending_;  // of the series being expanded
};

// Checks what the parser noted in the components (a parameter it could not read) and hands the
// calendars' events on, each with the line it began on.
class Walk {
public:
    Walk(const Parsed& parsed, IcalReading& reading, Expansion& expansion)
        : parsed_(parsed), reading_(reading), expansion_(expansion) {}

    void run() {
        for (const Component& calendar : parsed_.calendars) visit(calendar.get());
    }

private:
    // In the order the components end, as the spans were noted.
    void visit(icalcomponent* component) {
        for (icalcomponent* child = icalcomponent_get_first_component(component, ICAL_ANY_COMPONENT); child;
             child = icalcomponent_get_next_component(component, ICAL_ANY_COMPONENT))
            visit(child);
        const Span span = next_ < parsed_.spans.size() ? parsed_.spans[next_] : Span{};
        ++next_;
        const bool event = icalcomponent_isa(component) == ICAL_VEVENT_COMPONENT &&
                           icalcomponent_isa(icalcomponent_get_parent(component)) == ICAL_VCALENDAR_COMPONENT;
        for (icalproperty* p = icalcomponent_get_first_property(component, ICAL_XLICERROR_PROPERTY); p;
             p = icalcomponent_get_next_property(component, ICAL_XLICERROR_PROPERTY)) {
            const std::string error = textOf(icalproperty_get_xlicerror(p));
            // A name it does not know, on a well-formed line: passed over (see unknownProperty).
            if (error.starts_with("Parse error in property name") || reading_.failure) continue;
            reading_.failure = IcalNote{span.begin, event ? uidOf(component) : std::string(), shown(error)};
        }
        if (event) expansion_.add(component, span.begin);
    }

    const Parsed& parsed_;
    IcalReading& reading_;
    Expansion& expansion_;
    size_t next_ = 0;
};
}  // namespace

std::string IcalNote::text() const {
    std::string out = "line " + std::to_string(line);
    if (!uid.empty()) out += " (UID " + shown(uid) + ")";
    return out + ": " + what;
}

IcalReading readIcal(std::string_view text, int32_t from, int32_t until) {
    // Broken input is the file's fault, to be told, never a reason for libical to stop the program.
    static const bool lenient = [] {
        icalerror_set_errors_are_fatal(0);
        icalerror_set_error_state(ICAL_MALFORMEDDATA_ERROR, ICAL_ERROR_NONFATAL);
        return true;
    }();
    (void)lenient;
    IcalReading reading;
    const Parsed parsed(text);
    if (parsed.failure) {
        reading.failure = parsed.failure;
        return reading;
    }
    Expansion expansion(reading, from, std::min(until, rt::DATE(12, 31, rt::kLastYear)));
    Walk(parsed, reading, expansion).run();
    if (!reading.failure) expansion.expand();
    if (reading.failure) return IcalReading{reading.failure, {}, {}, {}};
    return reading;
}

}  // namespace vandara::sysop
