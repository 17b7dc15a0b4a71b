// The page's head and style, the month grids, the lists of items, and the /HTML run.
#include "feeds/html_page.h"

#include <algorithm>
#include <cstdio>

#include "control/errors.h"
#include "feeds/feed_file.h"
#include "feeds/feed_items.h"
#include "items/day_counts.h"
#include "items/last_text_line.h"
#include "items/month_grid.h"
#include "items/version.h"
#include "values/dates.h"
#include "values/strings.h"
#include "values/times.h"

namespace vandara::sysop {

namespace {
// Builds one HTML page for the current month and the next: two month grids with item counts, then
// the items day by day. The settings and the date are taken once, the items are walked in date
// order, and each one is counted and its markup gathered in the same step. The grids stand above
// the list but need the finished counts, so the page is put together only after the last item.
constexpr const char* kFileName = "vandara.html";
// Sunday is element 0, as rt::weekday indexes the table; the grid's columns follow the same order.
constexpr const char* kWeekdayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// The month view's colours, and the page's own for the times of day.
using calendar::kMonthBanner, calendar::kMonthBar, calendar::kMonthBase;
constexpr rt::Color kTime{14, 1};

// The PC's sixteen colours.
constexpr const char* kPalette[] = {"#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa",
                                    "#aa5500", "#aaaaaa", "#555555", "#5555ff", "#55ff55", "#55ffff",
                                    "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};

// Colours go through the board's table before the palette. With a table that maps each entry to
// itself, foreground 14 on background 1 gives "color:#ffff55;background:#0000aa". The masks keep
// every index inside its table.
std::string css(const rt::ColorTable& table, rt::Color color) {
    const int fg = table[static_cast<size_t>(color.foreground & 31)] & 15;
    // Three bits only: a background is one of the first eight palette colours, so a table entry of
    // 12 becomes 4, "#aa0000".
    const int bg = table[static_cast<size_t>(color.background & 31)] & 7;
    return std::string("color:") + kPalette[fg] + ";background:" + kPalette[bg];
}

// Both kinds of quote are replaced too, so the result also fits inside a quoted attribute.
void appendEscaped(std::string& out, char c) {
    switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
    }
}

// Code page 437 text as HTML text.
void appendHtml(std::string& out, std::string_view cp437) {
    for (const char c : cp437) {
        const auto byte = static_cast<unsigned char>(c);
        // The markup characters all lie in this range. appendGlyph would pass them on unescaped,
        // so it gets only the other bytes.
        if (byte >= 0x20 && byte < 0x7F)
            appendEscaped(out, c);
        else
            appendGlyph(out, byte);
    }
}

// UTF-8 text (a setting) as HTML text.
void appendHtmlUtf8(std::string& out, std::string_view utf8) {
    // Going byte by byte cannot split a character: every byte of a longer UTF-8 sequence is 0x80
    // or above and passes unchanged.
    for (const char c : utf8) appendEscaped(out, c);
}

// "1993-03-05", the form of ids and of the time element.
std::string isoDate(int32_t day) { return rt::yearMonthDay(day, "-"); }

std::string monthTitle(int32_t day) {
    return rt::upper(rt::monthName(rt::monthOf(day))) + " " + std::to_string(rt::yearOf(day));
}

// The first 7 characters of "1993-03-05" give "m-1993-03".
std::string monthId(int32_t day) { return "m-" + isoDate(day).substr(0, 7); }

// The names between percent signs are filled in by finish() with colours from the board's table. A
// new one needs its own replaceAll there, or it reaches the page as it stands.
const char* const kStyle[] = {
    ("body{margin:0;font-family:\"DejaVu Sans Mono\",\"Liberation Mono\",Menlo,Consolas,monospace;"
     "line-height:1.4;%BASE%}"),
    "header{padding:.5em 1em;%BANNER%}",
    "h1{font-size:1.3em;margin:0}",
    "h1,h3,li{overflow-wrap:anywhere}",
    "header p{margin:.2em 0 0}",
    "main{max-width:64em;margin:0 auto;padding:.5em .75em 2em}",
    ".months{display:flex;flex-wrap:wrap;gap:0 2em}",
    ".month{flex:1 1 20em;min-width:0}",
    "h2{font-size:1.15em;margin:.8em 0 .4em}",
    "table{border-collapse:collapse;width:100%;table-layout:fixed}",
    "th,td{border:1px solid;padding:.15em;text-align:center;vertical-align:top}",
    "th{font-weight:normal}",
    "td{height:3em}",
    "td a{display:block;color:inherit;text-decoration:none}",
    "td a:hover,td a:focus{text-decoration:underline}",
    ".day{display:block;font-weight:bold}",
    ".counts{display:block}",
    ".today{%BAR%}",
    ".note{font-size:.9em}",
    "h3{font-size:1em;margin:1.2em 0 .3em;padding:.15em .5em;%BANNER%}",
    "ul{list-style:none;margin:0;padding:0}",
    "li{margin:0 0 .8em;padding:0 .5em}",
    "h4{font-size:1em;margin:0}",
    ".time{margin-right:.6em;%TIME%}",
    ".text{white-space:pre-wrap;overflow-wrap:anywhere;margin:.2em 0 0 1em}",
    ".poster{margin:.2em 0 0 1em;font-style:italic}",
    "abbr{text-decoration:none}",
    "@media (max-width:30em){body{font-size:14px}main{padding:.25em .4em 1em}th,td{padding:.1em 0}}",
};

// The search goes on behind the inserted text, so a replacement that contains the mark is not
// replaced again. The mark must not be empty, since an empty one is found everywhere and the loop
// would not end.
void replaceAll(std::string& text, std::string_view what, const std::string& with) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// The CR LF matters beyond the layout: FeedFile::flush cuts the last two characters of the text,
// so the page has to end with a line written this way.
void line(std::string& out, std::string_view text) {
    out.append(text);
    out += "\r\n";
}
}  // namespace

// Dates are running day numbers: on the 5th this goes back 4 days.
int32_t HtmlCalendar::firstDay() const { return today - rt::dayOfMonth(today) + 1; }

// The day before the first of the month after next. In December the month passed is 14, so this
// relies on DATE carrying into the next year: December 1993 has to give 31 January 1994.
int32_t HtmlCalendar::lastDay() const { return rt::DATE(rt::monthOf(today) + 2, 1, rt::yearOf(today)) - 1; }

// The date is read once, so the span, the marked day and the heading agree even when midnight
// passes during the run. The colours come from CTL as it stands, so the control record must have
// been read before.
HtmlCalendar htmlCalendar() {
    HtmlCalendar calendar;
    calendar.board = boardName();
    calendar.today = rt::TODAY();
    calendar.writtenTime = rt::CLOCK();
    std::copy(CTL.s32AnsiColors.begin(), CTL.s32AnsiColors.end(), calendar.colors.begin());
    calendar.posters = publishPosters();
    return calendar;
}

// One entry for each day of both months, entry 0 being the first of the current month: 61 entries
// for March and April.
HtmlWriter::HtmlWriter(const HtmlCalendar& calendar)
    : calendar_(calendar), counts_(static_cast<size_t>(calendar.lastDay() - calendar.firstDay() + 1)) {}

// Items must come in date order: a heading is written whenever the date changes, so a day that
// came back would get a second heading with the same id. lastLine may be at most 80, the number of
// lines in the text.
void HtmlWriter::item(const ItemRecord& item, const TextLines& text, int lastLine) {
    const int32_t day = item.ilEventDate;
    // A day outside the span has no entry in counts_, and the index below would leave the table.
    if (day < calendar_.firstDay() || day > calendar_.lastDay()) return;
    auto& [dayCount, eveningCount] = counts_[static_cast<size_t>(day - calendar_.firstDay())];
    ++(isEveningItem(item.ilEventTime) ? eveningCount : dayCount);

    std::string& out = items_;
    // 0 means that no day has been listed yet. The list of the previous day is closed here, that
    // of the last day in finish().
    if (day != listedDay_) {
        if (listedDay_ != 0) line(out, "</ul>");
        listedDay_ = day;
        // The id, such as "d-1993-03-05", is the target of the day's link in the grid.
        out += "<h3 id=\"d-" + isoDate(day) + "\">" + kWeekdayNames[rt::weekday(day)] + ", " + rt::longDate(day);
        if (day == calendar_.today) out += " (today)";
        line(out, "</h3>");
        line(out, "<ul>");
    }
    out += "<li><h4>";
    const std::string time = rt::trim(rt::time12(item.ilEventTime));
    if (!time.empty()) {
        char stamp[8];
        // The datetime attribute takes the 24-hour form, while the reader sees the 12-hour one.
        std::snprintf(stamp, sizeof stamp, "%02d:%02d", rt::hourOf(item.ilEventTime), rt::minuteOf(item.ilEventTime));
        out += "<time class=\"time\" datetime=\"" + isoDate(day) + "T" + stamp + "\">" + time + "</time> ";
    }
    const std::string_view desc = item.s70Desc.clippedView();
    // Keeps the heading from being empty when the item has neither a time nor a description.
    if (desc.empty() && time.empty()) out += "(no description)";
    appendHtml(out, desc);
    out += "</h4>";
    if (lastLine > 0) {
        out += "<p class=\"text\">";
        for (int k = 0; k < lastLine; ++k) {
            // Breaks go between the lines only; blank lines within the text are kept.
            if (k > 0) out += "<br>";
            appendHtml(out, text[static_cast<size_t>(k)].clippedView());
        }
        out += "</p>";
    }
    if (calendar_.posters) {
        out += "<p class=\"poster\">Posted by ";
        appendHtml(out, item.s40UserName.clippedView());
        out += "</p>";
    }
    line(out, "</li>");
}

// Expects the first day of one of the two months, as the counts are looked up by distance from
// firstDay().
void HtmlWriter::month(std::string& out, int32_t first) const {
    const calendar::MonthLayout layout = calendar::monthLayout(rt::monthOf(first), rt::yearOf(first));
    const std::string id = monthId(first);
    line(out, "<section class=\"month\" aria-labelledby=\"" + id + "\">");
    line(out, "<h2 id=\"" + id + "\">" + monthTitle(first) + "</h2>");
    line(out, "<table aria-labelledby=\"" + id + "\">");
    out += "<thead><tr>";
    // The full name as the header's name and the abbreviation's title, so that text browsers, which
    // show every text whatever the style says, show the short one alone.
    for (const char* name : kWeekdayNames)
        out += std::string("<th scope=\"col\" aria-label=\"") + name + "\"><abbr title=\"" + name + "\">" +
               std::string(name, 3) + "</abbr></th>";
    line(out, "</tr></thead>");
    line(out, "<tbody>");
    // Rounded up to whole weeks: 1 leading cell and 31 days give (1 + 31 + 6) / 7 = 5 rows.
    const int weeks = (layout.lead + layout.length + calendar::kWeekdays - 1) / calendar::kWeekdays;
    for (int week = 0; week < weeks; ++week) {
        out += "<tr>";
        for (int column = 0; column < calendar::kWeekdays; ++column) {
            // Cells are numbered from 1 across the rows; 0 marks a cell before or after the month.
            const int dayOfMonth = layout.dayAt(week * calendar::kWeekdays + column + 1);
            if (dayOfMonth == 0) {
                out += "<td></td>";
                continue;
            }
            const int32_t day = layout.lastOfPrevious + dayOfMonth;
            out += day == calendar_.today ? "<td class=\"today\" aria-current=\"date\">" : "<td>";
            const auto [dayCount, eveningCount] = counts_[static_cast<size_t>(day - calendar_.firstDay())];
            const std::string number = "<span class=\"day\">" + std::to_string(dayOfMonth) + "</span>";
            // A day without items has no heading in the list, so a link would lead nowhere.
            if (dayCount == 0 && eveningCount == 0) {
                out += number + "</td>";
                continue;
            }
            std::string counts = rt::trim(calendar::countsText(dayCount, eveningCount));
            // Lets a narrow cell break the counts after the slash. Without a slash, find gives
            // npos, npos + 1 wraps to 0, and the mark goes to the front.
            counts.insert(counts.find('/') + 1, "<wbr>");
            // The link's name says in words what the counts show; the blank parts them in text
            // browsers, where the two are not blocks.
            out.append("<a href=\"#d-").append(isoDate(day)).append("\" aria-label=\"");
            out.append(std::to_string(dayOfMonth)).append(": ").append(std::to_string(dayCount)).append(" day, ");
            out.append(std::to_string(eveningCount)).append(" evening items\">").append(number);
            out.append(" <span class=\"counts\">").append(counts).append("</span></a></td>");
        }
        line(out, "</tr>");
    }
    line(out, "</tbody>");
    line(out, "</table>");
    line(out, "</section>");
}

// To be called once, after the last item: the grids read the final counts, and the last day's list
// is closed here.
void HtmlWriter::finish(std::string& out) {
    const rt::ColorTable& colors = calendar_.colors;
    std::string title;
    // Escaped once here, as the title goes into both the head and the page's heading.
    appendHtmlUtf8(title, calendar_.board);
    title += " - Calendar of Events";
    line(out, "<!DOCTYPE html>");
    line(out, "<html lang=\"en\">");
    line(out, "<head>");
    line(out, "<meta charset=\"utf-8\">");
    line(out, "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">");
    line(out, "<meta name=\"generator\" content=\"Vandara " + std::string(calendar::kVersion) + "\">");
    line(out, "<title>" + title + "</title>");
    line(out, "<style>");
    for (const char* rule : kStyle) {
        std::string text = rule;
        replaceAll(text, "%BASE%", css(colors, kMonthBase));
        replaceAll(text, "%BANNER%", css(colors, kMonthBanner));
        replaceAll(text, "%BAR%", css(colors, kMonthBar));
        replaceAll(text, "%TIME%", css(colors, kTime));
        line(out, text);
    }
    line(out, "</style>");
    line(out, "</head>");
    line(out, "<body>");
    line(out, "<header>");
    line(out, "<h1>" + title + "</h1>");
    line(out,
         "<p>Written " + rt::longDate(calendar_.today) + " at " + rt::trim(rt::time12(calendar_.writtenTime)) + "</p>");
    line(out, "</header>");
    line(out, "<main>");
    line(out, "<div class=\"months\">");
    month(out, calendar_.firstDay());
    // In December the month passed is 13, which DATE has to carry into January.
    month(out, rt::DATE(rt::monthOf(calendar_.today) + 1, 1, rt::yearOf(calendar_.today)));
    line(out, "</div>");
    line(out, "<p class=\"note\">(Day and evening items are shown separately - (4,2) means 4 day, 2 evening)</p>");
    line(out, "<section aria-labelledby=\"items\">");
    line(out, "<h2 id=\"items\">Calendar Items</h2>");
    if (listedDay_ == 0)
        line(out, "<p>No Items Found</p>");
    else
        out += items_ + "</ul>\r\n";
    line(out, "</section>");
    line(out, "</main>");
    line(out, "</body>");
    line(out, "</html>");
}

// False when the items could not be read or the file not written; FeedFile has then told the user
// and set the exit status.
bool writeHtmlPage() {
    FeedFile file("HTML", kFileName);
    const HtmlCalendar calendar = htmlCalendar();
    HtmlWriter page(calendar);
    const bool read = walkItems(calendar.firstDay(), calendar.lastDay(), [&] {
        // ITM and MMO are shared buffers that the next read overwrites, so the writer takes what
        // it needs during this call.
        page.item(ITM, MMO.s70Line, LASTMEMOLINE(MMO.s70Line));
        return true;
    });
    // The file is not yet started at this point, so a failed read leaves the old page in place.
    if (!read) {
        file.fail(rt::errorText());
        return false;
    }
    if (!file.create()) return false;
    page.finish(file.text());
    // The page is on disk under its name only after this: close() writes the gathered text and
    // then replaces the old file.
    return file.close();
}

}  // namespace vandara::sysop
