// UPD_CAL: the item form's layout, its waiting loop, the save with its check against another
// station's change, and leaving without a save.
#include "calendar/updcal.h"

#include <cstring>
#include <string_view>

#include "calendar/getmemo.h"
#include "calendar/updcf.h"
#include "data/files.h"
#include "data/nextid.h"
#include "data/records.h"
#include "runtime/beep.h"
#include "runtime/dates.h"
#include "runtime/direct_output.h"
#include "runtime/errors.h"
#include "runtime/form.h"
#include "runtime/memory_table.h"
#include "runtime/strings.h"
#include "session/exits.h"
#include "session/globals.h"

namespace vandara {

namespace {

enum class Mode { Add, Change };
enum Choice { kSave = 1, kLose = 2, kStay = 3 };

constexpr std::string_view kChangedElsewhere = "CHANGED BY ANOTHER STATION";

// Entry 1 of the copies: the item as the form opened it (and as it is counted out of CAL.DAT).
constexpr int kOpened = 1;
constexpr int kEdited = 2;

class ItemForm {
public:
    ItemForm();
    // True when the item was saved.
    bool run();

private:
    void openItem();
    void setMessage(std::string_view text);
    int exitMenu();
    bool save();
    bool unchangedElsewhere();
    void writeText();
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
};

ItemForm::ItemForm()
    : form_({.row = 1, .col = 2, .rows = 21, .cols = 78, .color = {9, 7}, .frame = rt::Frame::doubleLine(),
             .fieldColor = rt::Color{8, 7}, .selectedColor = {10, 5}, .alertKeys = {rt::key::Esc}}) {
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

void ItemForm::openItem() {
    form_.open();
    rt::hideCursor();
    mode_ = gisAction == 2 ? Mode::Change : Mode::Add;
    if (mode_ == Mode::Add) {
        clear(ITM);
        ITM.s40UserName = gs40UserName;
        ITM.ilDateAdded = rt::TODAY();
        ITM.ilEventDate = gilSelDate;
        ITM.ilID = NEXTID("I");
    }
    GETMEMO(ITM.ilID, "U");
    copies_.add(ITM);
    if (mode_ == Mode::Change) {
        pointer_ = files::ITEMS.pointer();
        UPDCALFILE("D");  // the counts never include an item that is open for editing
    }
    setMessage(mode_ == Mode::Add ? "Record will be Added" : "Record will be Changed");
    form_.show();
}

ItemRecord ItemForm::copy(int entry) const {
    ItemRecord record;
    copies_.get(entry, record);
    return record;
}

void ItemForm::setMessage(std::string_view text) { gs30Message = rt::center(text, gs30Message.size()); }

int ItemForm::exitMenu() {
    rt::Form menu({.row = 10, .col = 23, .rows = 7, .cols = 37, .color = {15, 1}, .frame = rt::Frame::doubleLine(),
                   .alertKeys = {rt::key::Esc}});
    menu.hline(3, 1, 37, rt::Line::Single).text(2, 3, "Choose an option and press Enter:");
    menu.menu({{4, 8, "(S)ave changes and exit", 's'},
               {5, 8, "(L)ose changes and exit", 'l'},
               {6, 8, "(D)on't exit", 'd'}});
    const rt::Accepted got = menu.accept();
    return got.key == rt::key::Esc || got.key == rt::key::FormLeave ? kStay : got.choice;
}

bool ItemForm::run() {
    openItem();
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

// The stored item read again under a hold and compared with the one the form opened. True when
// the save may go on (with the edited values in ITM); when another station changed the item, the
// form takes up the stored version and the hold is given up.
bool ItemForm::unchangedElsewhere() {
    copies_.add(ITM);
    const ItemRecord opened = copy(kOpened);
    ITM = opened;
    files::ITEMS.hold();
    files::ITEMS.get(pointer_);
    if (rt::errorCode() == rt::err::kRecordNotFound) {
        // Removed by another node, whose removal counted it out as this form did on opening:
        // it is added back as a new record, and this form's count-out is undone.
        UPDCALFILE("A");
        mode_ = Mode::Add;
        pointer_ = 0;
    } else if (rt::errorCode() != 0) {
        FATALERROR("UPDCAL - " + rt::errorText());
    } else if (std::memcmp(&ITM, &opened, sizeof opened) != 0) {
        const ItemRecord stored = ITM;
        setMessage(kChangedElsewhere);
        form_.select(dateField_);
        rt::beep();
        files::ITEMS.release();
        // The form now holds the stored version, so that is the one counted out.
        ITM = opened;
        UPDCALFILE("A");
        ITM = stored;
        UPDCALFILE("D");
        copies_.rewrite(kOpened, stored);
        copies_.remove(kEdited);
        form_.show(dateField_);
        form_.show(timeField_);
        form_.show(descField_);
        return false;
    }
    ITM = copy(kEdited);
    copies_.remove(kEdited);
    return true;
}

bool ItemForm::save() {
    // An item without a date would never be listed again.
    if (ITM.ilEventDate == 0) {
        rt::beep();
        form_.select(dateField_);
        return false;
    }
    if (mode_ == Mode::Change && !unchangedElsewhere()) return false;
    // Every purge deletes an item whose Remove After date is 0.
    if (ITM.ilRemoveAfter == 0) ITM.ilRemoveAfter = ITM.ilEventDate;
    if (mode_ == Mode::Add)
        files::ITEMS.add();
    else
        files::ITEMS.rewrite();
    if (rt::errorCode() == rt::err::kDuplicateKey) {
        setMessage(rt::errorText());
        form_.select(dateField_);
        if (mode_ == Mode::Change) files::ITEMS.release();
        return false;
    }
    if (rt::errorCode() != 0) FATALERROR("UPDCAL - " + rt::errorText());
    writeText();
    UPDCALFILE("A");
    gisAction = 0;
    copies_.free();
    return true;
}

// The text record loaded on opening, rewritten as edited; made again if a node that removed
// the item took it away meanwhile.
void ItemForm::writeText() {
    MMO.ilID = ITM.ilID;
    files::MEMO.rewrite();
    if (rt::errorCode() == rt::err::kRecordNotFound) files::MEMO.add();
    if (rt::errorCode() != 0) FATALERROR("UPDCAL - " + rt::errorText());
}

// Leaving without a save: a change counts the item back in as it was opened.
void ItemForm::leave() {
    if (mode_ == Mode::Change) {
        ITM = copy(kOpened);
        UPDCALFILE("A");
    }
    copies_.free();
}

}  // namespace

void UPD_CAL() {
    ItemForm form;
    form.run();
}

}  // namespace vandara
