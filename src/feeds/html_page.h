// The calendar as one web page, "vandara.html": the grids of this month and the next with each
// date's day and evening counts, then every day's items, in the door's colours. The page stands
// alone (no script, nothing fetched from elsewhere) and reads on a phone and with a screen reader.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "data/records.h"
#include "forms/colors.h"

namespace vandara::sysop {

// What the page shows besides the items.
struct HtmlCalendar {
    std::string board;        // UTF-8
    int32_t today = 0;        // the page shows its month and the next
    int32_t writtenTime = 0;  // a time value: when the page was written, today
    rt::ColorTable colors{};  // the colour table the door's design colours go through
    bool posters = false;     // each item names its poster

    int32_t firstDay() const;  // the first of this month
    int32_t lastDay() const;   // the last of the next month
};

// The page's calendar as of now, in the colours of the installation's table for callers with colour.
HtmlCalendar htmlCalendar();

// Takes the items of the two months in date and time order, then writes the page.
class HtmlWriter {
public:
    explicit HtmlWriter(const HtmlCalendar& calendar);

    void item(const ItemRecord& item, const TextLines& text, int lastLine);
    // The whole page, each line ended by CR LF.
    void finish(std::string& out);

private:
    void month(std::string& out, int32_t first) const;

    const HtmlCalendar& calendar_;
    std::vector<std::pair<int, int>> counts_;  // day and evening items of each date from firstDay()
    std::string items_;
    int32_t listedDay_ = 0;  // the day whose list is open in items_
};

// The /HTML run: writes vandara.html. False when it could not be written: the old file stays, the
// console and the log tell why, the run's status is 1.
bool writeHtmlPage();

}  // namespace vandara::sysop
