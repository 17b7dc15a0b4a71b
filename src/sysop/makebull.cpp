// MAKEBULL: the bulletin files the BBS shows its callers, each written as a plain ASCII file framed
// with asterisks and as an ANSI file framed with half blocks.
#include "sysop/makebull.h"

#include <string>
#include <string_view>
#include <vector>

#include "calendar/getmemo.h"
#include "data/files.h"
#include "data/records.h"
#include "platform/console_output.h"
#include "platform/event_log.h"
#include "runtime/dates.h"
#include "runtime/errors.h"
#include "runtime/form.h"
#include "sysop/bulletin_file.h"
#include "sysop/form_colors.h"
#include "sysop/write_batch.h"

namespace vandara {

using namespace sysop;

namespace {

// What went wrong with the bulletins, told on the console once the box is gone, where a batch
// run's log keeps it.
std::vector<std::string> failures;
std::vector<std::string> written;  // the files that took the place of the old ones, for the log

bool reportFailure(std::string_view name) {
    failures.push_back("MAKEBULL - " + std::string(name) + " - " + rt::errorText());
    return false;
}

// Positions ITEMS.DAT at the first item of the date along ITM:DateTimeKey.
void positionAtDate(int32_t date) {
    clear(ITM);
    ITM.ilEventDate = date;
    ITM.ilEventTime = 0;
    files::ITEMS.set(ITM_DateTimeKey);
}

// Reads the next item; false at the end (a read error is told and ends the list too).
bool nextItem(std::string_view name) {
    files::ITEMS.next();
    if (rt::errorCode() == 0) return true;
    if (rt::errorCode() != rt::err::kRecordNotAvailable) reportFailure(name);
    return false;
}

void writeItem(BulletinFile& bulletin) {
    GETMEMO(ITM.ilID, "V");
    bulletin.item(ITM, MMO.s70Line, LASTMEMOLINE(MMO.s70Line));
}

// The items dated today or later that no new-items bulletin has listed. Only the ANSI run marks
// them, and only once its file has taken the place of the old one, so an item is never marked
// without having been announced. False when the file could not be written.
bool newItems(BulletinFile& bulletin, const std::string& name) {
    std::vector<rt::RecordPointer> listed;
    positionAtDate(rt::TODAY());
    while (nextItem(name)) {
        if (ITM.s1Announced == "Y") continue;
        if (!bulletin.isOpen()) {
            if (!bulletin.create(name)) return reportFailure(name);
            bulletin.header("New Item(s) in the Calendar of Events");
        }
        writeItem(bulletin);
        listed.push_back(files::ITEMS.pointer());
    }
    if (!bulletin.isOpen()) return true;
    bulletin.closingLine();
    if (!bulletin.close()) return reportFailure(name);
    written.push_back(name);
    if (bulletin.style() != BulletinStyle::Ansi) return true;
    WriteBatch batch{&files::ITEMS};
    for (const rt::RecordPointer item : listed) {
        files::ITEMS.get(item);
        if (rt::errorCode() != 0) continue;  // removed meanwhile
        ITM.s1Announced = "Y";
        files::ITEMS.rewrite();
        if (!batch.pace()) break;
    }
    if (!batch.finish()) failures.push_back("MAKEBULL - " + batch.failure());
    return true;
}

// Every item of one day, or the "No Items Found" block. False when the file could not be written.
bool dayItems(BulletinFile& bulletin, const std::string& name, int32_t day) {
    if (!bulletin.create(name)) return reportFailure(name);
    bulletin.header("Calendar of Events for " + rt::longDate(day));
    int listed = 0;
    positionAtDate(day);
    while (nextItem(name) && ITM.ilEventDate == day) {
        writeItem(bulletin);
        ++listed;
    }
    if (listed == 0) bulletin.noItems();
    bulletin.closingLine();
    if (!bulletin.close()) return reportFailure(name);
    written.push_back(name);
    return true;
}

// Both files of the kind, ASCII first; one that cannot be written stops the rest.
void writeBulletins(uint8_t kind) {
    static const char* const names[][2] = {
        {"newcal.asc", "newcal.ans"}, {"todaycal.asc", "todaycal.ans"}, {"tmrwcal.asc", "tmrwcal.ans"}};
    const int32_t day = rt::TODAY() + (kind == 3 ? 1 : 0);
    for (const BulletinStyle style : {BulletinStyle::Ascii, BulletinStyle::Ansi}) {
        BulletinFile bulletin(style);
        const std::string name = names[kind - 1][style == BulletinStyle::Ascii ? 0 : 1];
        if (!(kind == 1 ? newItems(bulletin, name) : dayItems(bulletin, name, day))) return;
    }
}

// One line for the session log: the files written, or that there was nothing new to announce.
void logBulletins(uint8_t kind) {
    static const char* const kinds[] = {"new items", "today", "tomorrow"};
    std::vector<std::string> parts = written;
    parts.insert(parts.end(), failures.begin(), failures.end());
    if (parts.empty()) parts.push_back("nothing new, no file written");
    std::string line = std::string("bulletin ") + kinds[kind - 1] + ":";
    for (size_t i = 0; i < parts.size(); ++i) line += (i ? ", " : " ") + parts[i];
    platform::logEvent(line);
}

}  // namespace

void MAKEBULL(uint8_t kind) {
    if (kind < 1 || kind > 3) return;
    failures.clear();
    written.clear();
    {
        rt::Form box({.row = 11, .col = 26, .rows = 3, .cols = 30, .color = kMessageColor,
                      .frame = rt::Frame::singleLine()});
        box.text(2, 5, "Generating Bulletin(s)");
        box.open();
        writeBulletins(kind);
    }
    for (const std::string& failure : failures) platform::writeConsole(failure + "\n\r");
    logBulletins(kind);
}

}  // namespace vandara
