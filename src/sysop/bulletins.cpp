// MAKEBULL: the bulletin files the BBS shows its callers, each written as a plain ASCII file framed
// with asterisks and as an ANSI file framed with half blocks, both from one walk of the items.
#include "sysop/bulletins.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "control/context.h"
#include "control/control.h"
#include "control/errors.h"
#include "data/files.h"
#include "data/records.h"
#include "forms/form.h"
#include "items/item_text.h"
#include "items/last_text_line.h"
#include "platform/console_output.h"
#include "platform/event_log.h"
#include "sysop/bulletin_file.h"
#include "sysop/form_colors.h"
#include "sysop/write_batch.h"
#include "values/dates.h"

namespace vandara {

using namespace sysop;

namespace {

// What went wrong with the bulletins, told on the console once the box is gone, where a batch
// run's log keeps it, and the files that took the place of the old ones, for the log: a part of
// the context.
struct BulletinRun {
    static constexpr rt::ContextPart kPart = rt::ContextPart::Bulletins;
    std::vector<std::string> failures;
    std::vector<std::string> written;
};

std::vector<std::string>& failures() { return rt::part<BulletinRun>().failures; }
std::vector<std::string>& written() { return rt::part<BulletinRun>().written; }

bool reportFailure(std::string_view name) {
    failures().push_back("MAKEBULL - " + std::string(name) + " - " + rt::errorText());
    // A link that another user planted is an attempt on the files: the run ends with status 1.
    if (rt::errorCode() == rt::err::kLinkRefused) rt::setExitStatus(1);
    return false;
}

// The ASCII and the ANSI file of one bulletin, written line for line together. As when they were
// written one after the other, an ASCII file that cannot be made stops both, and an ANSI file that
// cannot be made leaves the ASCII one to be written alone.
class BulletinPair {
public:
    BulletinPair(const char* asciiName, const char* ansiName) : names_{asciiName, ansiName} {}

    // False when nothing can be written.
    bool create() {
        if (!files_[0].create(names_[0])) return reportFailure(names_[0]);
        if (!files_[1].create(names_[1])) reportFailure(names_[1]);
        return true;
    }
    bool isOpen() const { return files_[0].isOpen(); }

    template <typename Write>
    void each(Write write) {
        for (BulletinFile& file : files_)
            if (file.isOpen()) write(file);
    }

    // The files in place of the old ones, the ASCII one first: one that cannot be completed keeps
    // the old file and the ANSI one from being put in place. True when both took their places.
    bool close() {
        if (!files_[0].close()) {
            reportFailure(names_[0]);
            files_[1].abandon();
            return false;
        }
        written().push_back(names_[0]);
        if (!files_[1].isOpen()) return false;
        if (!files_[1].close()) return reportFailure(names_[1]);
        written().push_back(names_[1]);
        return true;
    }
    // A walk that could not read every item leaves the old bulletins: half of one is none.
    void abandon(std::string_view failure) {
        failures().push_back("MAKEBULL - " + std::string(names_[0]) + " - " + std::string(failure));
        for (BulletinFile& file : files_) file.abandon();
    }

private:
    std::array<const char*, 2> names_;
    std::array<BulletinFile, 2> files_{BulletinFile(BulletinStyle::Ascii), BulletinFile(BulletinStyle::Ansi)};
};

// Positions ITEMS.DAT at the first item of the date along the key.
void positionAtDate(const rt::KeyDefinition& key, int32_t date) {
    clear(ITM);
    ITM.ilEventDate = date;
    ITM.ilEventTime = 0;
    files::ITEMS.set(key).ignore();  // a failure is the first read's too
}

// Reads the next item; false at the end of the file or on a read error (`read` tells which).
bool nextItem(rt::Outcome& read) {
    read = files::ITEMS.next();
    return read.ok();
}

bool walkFailed(rt::Outcome read) { return read.code() != rt::err::kRecordNotAvailable; }

// The item's block in both files, its text read once.
void writeItem(BulletinPair& bulletin) {
    GETMEMO(ITM.ilID, "V");
    const int lastLine = LASTMEMOLINE(MMO.s70Line);
    bulletin.each([&](BulletinFile& file) { file.item(ITM, MMO.s70Line, lastLine); });
}

// The items dated today or later that no new-items bulletin has listed: the walk sees only
// those. They are marked once both files have taken the place of the old ones, so an item is
// never marked without having been announced.
void newItems(BulletinPair& bulletin) {
    std::vector<rt::RecordPointer> listed;
    positionAtDate(ITM_UnannouncedKey, rt::TODAY());
    rt::Outcome read{rt::err::kNone};
    while (nextItem(read)) {
        if (ITM.s1Announced == "Y") continue;  // marked by another node as it was read
        if (!bulletin.isOpen()) {
            if (!bulletin.create()) return;
            bulletin.each([](BulletinFile& file) { file.header("New Item(s) in the Calendar of Events"); });
        }
        writeItem(bulletin);
        listed.push_back(files::ITEMS.pointer());
    }
    if (walkFailed(read)) {
        if (bulletin.isOpen())
            bulletin.abandon(rt::errorText());
        else
            failures().push_back("MAKEBULL - items - " + rt::errorText());
        return;
    }
    if (!bulletin.isOpen()) return;
    bulletin.each([](BulletinFile& file) { file.closingLine(); });
    if (!bulletin.close()) return;
    WriteBatch batch{&files::ITEMS};
    for (const rt::RecordPointer item : listed) {
        if (!files::ITEMS.get(item)) continue;  // removed meanwhile
        ITM.s1Announced = "Y";
        files::ITEMS.rewrite().ignore();  // an item left unmarked is announced again next time
        if (!batch.pace()) break;
    }
    if (!batch.finish()) failures().push_back("MAKEBULL - " + batch.failure());
}

// Every item of one day, or the "No Items Found" block.
void dayItems(BulletinPair& bulletin, int32_t day) {
    if (!bulletin.create()) return;
    bulletin.each([&](BulletinFile& file) { file.header("Calendar of Events for " + rt::longDate(day)); });
    int listed = 0;
    positionAtDate(ITM_DateTimeKey, day);
    rt::Outcome read{rt::err::kNone};
    while (nextItem(read) && ITM.ilEventDate == day) {
        writeItem(bulletin);
        ++listed;
    }
    if (!read && walkFailed(read)) return bulletin.abandon(rt::errorText());
    if (listed == 0) bulletin.each([](BulletinFile& file) { file.noItems(); });
    bulletin.each([](BulletinFile& file) { file.closingLine(); });
    bulletin.close();
}

// The tables below are in the order of the kinds.
void writeBulletins(uint8_t kind) {
    static const char* const names[][2] = {
        {"newcal.asc", "newcal.ans"}, {"todaycal.asc", "todaycal.ans"}, {"tmrwcal.asc", "tmrwcal.ans"}};
    BulletinPair bulletin(names[kind - 1][0], names[kind - 1][1]);
    if (kind == kNewItemsBulletin)
        newItems(bulletin);
    else
        dayItems(bulletin, rt::TODAY() + (kind == kTomorrowBulletin ? 1 : 0));
}

// One line for the session log: the files written, or that there was nothing new to announce.
void logBulletins(uint8_t kind) {
    static const char* const kinds[] = {"new items", "today", "tomorrow"};
    std::vector<std::string> parts = written();
    parts.insert(parts.end(), failures().begin(), failures().end());
    if (parts.empty()) parts.push_back("nothing new, no file written");
    std::string line = std::string("bulletin ") + kinds[kind - 1] + ":";
    for (size_t i = 0; i < parts.size(); ++i) line += (i ? ", " : " ") + parts[i];
    platform::logEvent(line);
}

}  // namespace

void MAKEBULL(uint8_t kind) {
    if (kind < kNewItemsBulletin || kind > kTomorrowBulletin) return;
    failures().clear();
    written().clear();
    {
        rt::Form box(
            {.row = 11, .col = 26, .rows = 3, .cols = 30, .color = kMessageColor, .frame = rt::Frame::singleLine()});
        box.text(2, 5, "Generating Bulletin(s)");
        box.open();
        writeBulletins(kind);
    }
    for (const std::string& failure : failures()) platform::writeConsole(failure + "\n\r");
    logBulletins(kind);
}

}  // namespace vandara
