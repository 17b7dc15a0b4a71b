// UPD_CAL: the item form's layout, its waiting loop, the save with its check against another
// station's change, and leaving without a save.
#include "calendar/item_form.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "context/fatal_error.h"
#include "context/globals.h"
#include "control/errors.h"
#include "data/files.h"
#include "data/item_ids.h"
#include "data/records.h"
#include "forms/beep.h"
#include "forms/direct_output.h"
#include "forms/form.h"
#include "forms/keyboard.h"
#include "items/day_counts.h"
#include "items/item_text.h"
#include "items/item_transaction.h"
#include "values/dates.h"
#include "values/memory_table.h"
#include "values/strings.h"

namespace vandara {

namespace {

enum class Mode { Add, Change };
enum Choice { kSave = 1, kLose = 2, kStay = 3 };

constexpr std::string_view kChangedElsewhere = "CHANGED BY ANOTHER STATION";

// Entry 1 of the copies: the item as the form opened it (and as CAL.DAT counts it).
constexpr int kOpened = 1;
constexpr int kEdited = 2;

class ItemForm {
public:
    ItemForm();
    // True when the item was saved.
    bool run();

private:
    bool openItem();
    void setMessage(std::string_view text);
    int exitMenu();
    enum class Outcome { Saved, Refused, Locked, Again };
    enum class Stored { Unchanged, Changed, Removed, Locked };
    bool save();
    Outcome trySave(std::string& lockedFile);
    Stored checkStored();
    bool textStored();
    void takeUpStored(const ItemRecord& stored);
    void takeUpStoredAfterBrokenHold();
    void moveCount();
    Outcome refused(const ItemTransaction& transaction, std::string& lockedFile);
    void leave();
    ItemRecord copy(int entry) const;

    rt::Form form_;
    int dateField_ = 0;
    int timeField_ = 0;
    int descField_ = 0;
    int textField_ = 0;
    int messageField_ = 0;
    Mode mode_ = Mode::Add;
    rt::RecordPointer pointer_ = 0;
    rt::MemoryTable<ItemRecord> copies_;
    bool textGone_ = false;  // the item's text record is to be made anew by the save
};

ItemForm::ItemForm()
    : form_({.row = 1,
             .col = 2,
             .rows = 21,
             .cols = 78,
             .color = {9, 7},
             .frame = rt::Frame::doubleLine(),
             .fieldColor = rt::Color{8, 7},
             .selectedColor = {10, 5},
             .alertKeys = {rt::key::Esc}}) {
    form_.text(1, 30, "Update Calendar Item");
    form_.text(2, 3, "Event Date :");
    dateField_ = form_.dateField(2, 15, ITM.ilEventDate);
    form_.text(2, 24, "(mm/dd/yy)").text(2, 38, "Event Time :");
    timeField_ = form_.timeField(2, 50, ITM.ilEventTime);
    form_.text(2, 56, "(use 24 hour clock)").text(3, 3, "Brief Desc.:");
    descField_ = form_.textField(3, 15, 60, ITM.s70Desc);
    form_.box(4, 3, 19, 76, rt::Frame::singleLine()).text(4, 5, "TEXT");
    textField_ = form_.textArea(5, 5, 14, 70, 80, MMO.s70Line);
    form_.text(20, 28, "Press [Esc] when finished");
    messageField_ = form_.display(21, 25, 30, gs30Message);
}

// False when the user stopped waiting for a file another station kept: the form does not open.
bool ItemForm::openItem() {
    form_.open();
    rt::hideCursor();
    mode_ = gisAction == kActionChange ? Mode::Change : Mode::Add;
    if (mode_ == Mode::Add) {
        clear(ITM);
        ITM.s40UserName = gs40UserName;
        ITM.ilDateAdded = rt::TODAY();
        ITM.ilEventDate = gilSelDate;
        ITM.ilID = NEXTID("I");
        if (ITM.ilID == 0) return false;
    }
    GETMEMO(ITM.ilID, "U");
    if (rt::errorCode() == rt::err::kFileLocked) return false;
    copies_.add(ITM);
    // The item stays counted while it is open: whatever ends the session, the counts stay true.
    if (mode_ == Mode::Change) pointer_ = files::ITEMS.pointer();
    setMessage(mode_ == Mode::Add ? "Record will be Added" : "Record will be Changed");
    form_.show();
    return true;
}

ItemRecord ItemForm::copy(int entry) const {
    ItemRecord record;
    copies_.get(entry, record);
    return record;
}

void ItemForm::setMessage(std::string_view text) { gs30Message = rt::center(text, gs30Message.size()); }

int ItemForm::exitMenu() {
    rt::Form menu({.row = 10,
                   .col = 23,
                   .rows = 7,
                   .cols = 37,
                   .color = {15, 1},
                   .frame = rt::Frame::doubleLine(),
                   .alertKeys = {rt::key::Esc}});
    menu.hline(3, 1, 37, rt::Line::Single).text(2, 3, "Choose an option and press Enter:");
    menu.menu(
        {{4, 8, "(S)ave changes and exit", 's'}, {5, 8, "(L)ose changes and exit", 'l'}, {6, 8, "(D)on't exit", 'd'}});
    const rt::Accepted got = menu.accept();
    return got.key == rt::key::Esc || got.key == rt::key::FormLeave ? kStay : got.choice;
}

bool ItemForm::run() {
    if (!openItem()) return false;
    for (;;) {
        form_.show(messageField_);
        const rt::Accepted got = form_.accept();
        if (got.key == rt::key::FormLeave) break;
        if (got.key == rt::key::Esc) {
            if (!form_.take()) continue;
            const int choice = exitMenu();
            if (choice == kLose) break;
            if (choice == kSave && save()) return true;
            continue;
        }
        if (got.key == rt::key::CtrlEnter || got.field == textField_) {
            if (form_.take() && save()) return true;
            continue;
        }
        if (got.field == dateField_ && form_.take(dateField_)) {
            if (ITM.ilRemoveAfter == 0) ITM.ilRemoveAfter = ITM.ilEventDate;
            form_.show(dateField_);
        }
    }
    leave();
    return false;
}

// The stored item read again under a hold and compared with the one the form opened. With
// Unchanged the edited values are back in ITM and the item is held; with Changed the form has
// taken up the stored version and the hold is given up.
ItemForm::Stored ItemForm::checkStored() {
    copies_.add(ITM);
    const ItemRecord opened = copy(kOpened);
    ITM = opened;
    rt::Outcome read = files::ITEMS.hold();
    if (read) read = files::ITEMS.get(pointer_);
    const int code = read.code();
    if (code == 0 && std::memcmp(&ITM, &opened, sizeof opened) != 0) {
        const ItemRecord stored = ITM;
        files::ITEMS.release().ignore();  // the stored version is taken up either way
        copies_.remove(kEdited);
        takeUpStored(stored);
        return Stored::Changed;
    }
    if (code != 0 && code != rt::err::kRecordNotFound && code != rt::err::kFileLocked)
        FATALERROR("UPDCAL - " + rt::errorText());
    ITM = copy(kEdited);
    copies_.remove(kEdited);
    if (code == rt::err::kFileLocked) return Stored::Locked;
    return code == rt::err::kRecordNotFound ? Stored::Removed : Stored::Unchanged;
}

// Whether the item's text record is still stored (the edited text stays in MMO); it becomes the
// current record of MEMO.DAT again.
bool ItemForm::textStored() {
    const MemoRecord edited = MMO;
    MMO.ilID = ITM.ilID;
    const int code = files::MEMO.get(MMO_IDKey).code();
    MMO = edited;
    if (code != 0 && code != rt::err::kRecordNotFound) FATALERROR("UPDCAL - " + rt::errorText());
    return code == 0;
}

// Another station's version becomes the one the form edits: its date, time and description are
// shown; the text keeps the user's edits.
void ItemForm::takeUpStored(const ItemRecord& stored) {
    setMessage(kChangedElsewhere);
    form_.select(dateField_);
    rt::beep();
    copies_.rewrite(kOpened, stored);
    ITM = stored;
    form_.show(dateField_);
    form_.show(timeField_);
    form_.show(descField_);
}

bool ItemForm::save() {
    // An item without a date would never be listed again.
    if (ITM.ilEventDate == 0) {
        rt::beep();
        form_.select(dateField_);
        return false;
    }
    std::string lockedFile;
    Outcome outcome;
    // A save lost with the database connection is done again as a whole from what the form holds.
    while ((outcome = trySave(lockedFile)) == Outcome::Again) {
    }
    // The user stopped waiting for a file another process keeps locked: what was typed stays.
    if (outcome == Outcome::Locked) setMessage(lockedFile + " IN USE - NOT SAVED");
    return outcome == Outcome::Saved;
}

// The item, its text and the move of its count in one transaction: all of it is stored or none.
ItemForm::Outcome ItemForm::trySave(std::string& lockedFile) {
    if (mode_ == Mode::Change) {
        switch (checkStored()) {
            case Stored::Unchanged: break;
            case Stored::Changed: return Outcome::Refused;
            case Stored::Locked: lockedFile = files::ITEMS.fileName(); return Outcome::Locked;
            case Stored::Removed:
                // Removed (or purged) by another node, whose removal counted it out: it is added
                // back as a new record with its identifier, and counted in once, its text too
                // when the removal took that away.
                mode_ = Mode::Add;
                pointer_ = 0;
                textGone_ = !textStored();
                break;
        }
    }
    // A purge deletes every item whose Remove After date has come: an event moved later must not
    // go before it has taken place.
    if (ITM.ilRemoveAfter < ITM.ilEventDate) ITM.ilRemoveAfter = ITM.ilEventDate;

    ItemTransaction transaction(ItemTransaction::Kind::Save);
    if (transaction.ok() &&
        transaction.check(files::ITEMS, mode_ == Mode::Add ? files::ITEMS.add() : files::ITEMS.rewrite())) {
        MMO.ilID = ITM.ilID;
        transaction.check(files::MEMO, textGone_ ? files::MEMO.add() : files::MEMO.rewrite());
    }
    if (transaction.ok()) moveCount();
    if (transaction.ok() && transaction.check(files::CAL) && transaction.commit()) {
        textGone_ = false;
        gisAction = kActionSaved;
        copies_.free();
        return Outcome::Saved;
    }
    // Stored with its text but not counted: nothing typed is lost, the counts need verify.
    if (transaction.itemStored()) FATALERROR("UPDCAL - " + transaction.failureText());
    transaction.cancel();
    if (mode_ == Mode::Change) files::ITEMS.release().ignore();  // the refusal is what is told
    return refused(transaction, lockedFile);
}

// The item counted out of the date and class it had when the form opened (nothing for one that
// is added) and into its new ones.
void ItemForm::moveCount() {
    const ItemRecord opened = copy(kOpened);
    const bool counted = mode_ == Mode::Change;
    if (counted && opened.ilEventDate == ITM.ilEventDate &&
        isEveningItem(opened.ilEventTime) == isEveningItem(ITM.ilEventTime)) {
        rt::clearError();
        return;
    }
    if (counted && !adjustCount(opened.ilEventDate, opened.ilEventTime, -1)) return;
    adjustCount(ITM.ilEventDate, ITM.ilEventTime, 1);
}

// A save that wrote nothing. What the form can tell stays on its message line with what was typed.
ItemForm::Outcome ItemForm::refused(const ItemTransaction& transaction, std::string& lockedFile) {
    switch (transaction.failureCode()) {
        case rt::err::kFileLocked: lockedFile = transaction.failedFile(); return Outcome::Locked;
        case rt::err::kRecordHeld: takeUpStoredAfterBrokenHold(); return Outcome::Refused;
        case rt::err::kTransactionLost: return Outcome::Again;
        case rt::err::kDatabaseUnreachable: FATALERROR("UPDCAL - NOT SAVED: " + transaction.failureText());
        // The node stalled inside the save and the server ended it: nothing was saved.
        case rt::err::kTransactionTimedOut:
        case rt::err::kDuplicateKey:
        case rt::err::kDiskFull:
            setMessage(transaction.failureText());
            form_.select(dateField_);
            return Outcome::Refused;
        default: FATALERROR("UPDCAL - " + transaction.failureText());
    }
}

// The hold lasted longer than the hold time (the node stalled) and another station took it over:
// it may have saved its own version, which is not overwritten.
void ItemForm::takeUpStoredAfterBrokenHold() {
    const ItemRecord edited = ITM;
    const rt::Outcome read = files::ITEMS.get(pointer_);
    if (read) {
        takeUpStored(ITM);
        return;
    }
    if (read.code() != rt::err::kRecordNotFound) FATALERROR("UPDCAL - " + rt::errorText());
    ITM = edited;  // removed meanwhile: the next save adds it back
    setMessage(kChangedElsewhere);
    form_.select(dateField_);
    rt::beep();
}

// Leaving without a save: the item buffer holds the item as the form opened it. Nothing was
// written, so every count is as it was.
void ItemForm::leave() {
    if (mode_ == Mode::Change) ITM = copy(kOpened);
    copies_.free();
}

}  // namespace

void UPD_CAL() {
    ItemForm form;
    form.run();
}

}  // namespace vandara
