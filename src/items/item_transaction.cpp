// The three batches of an item's write transaction and the order of their commits.
#include "items/item_transaction.h"

#include <array>

#include "control/errors.h"
#include "data/files.h"

namespace vandara {

namespace {
// The order every node takes the write locks in.
std::array<rt::RecordFile*, 3> lockOrder() { return {&files::ITEMS, &files::MEMO, &files::CAL}; }

// The order may differ from lockOrder because commit() runs only once all three write locks are
// held.
std::array<rt::RecordFile*, 3> commitOrder(ItemTransaction::Kind kind) {
    if (kind == ItemTransaction::Kind::Save) return {&files::MEMO, &files::ITEMS, &files::CAL};
    return {&files::ITEMS, &files::MEMO, &files::CAL};
}
}  // namespace

// open_ is set before the first lock is asked for, so when a later beginBatch fails, the
// destructor still cancels the batches already begun.
ItemTransaction::ItemTransaction(Kind kind) : kind_(kind) {
    open_ = true;
    for (rt::RecordFile* file : lockOrder()) {
        if (!check(*file, file->beginBatch(rt::RecordFile::Answers::AtTheEnd))) return;
    }
    rt::clearError();
}

ItemTransaction::~ItemTransaction() { cancel(); }

// Later failures are ignored, so the code, text and file kept all describe the same first one.
void ItemTransaction::fail(const rt::RecordFile& file) {
    if (failureCode_ != 0) return;
    failureCode_ = rt::errorCode();
    failureText_ = rt::errorText();
    failedFile_ = rt::errorFile().empty() ? file.fileName() : rt::errorFile();
}

bool ItemTransaction::check(const rt::RecordFile& file, rt::Outcome outcome) {
    if (outcome) return true;
    fail(file);
    return false;
}

// Reads the shared error state, so call it straight after the operation, before anything else can
// change that state.
bool ItemTransaction::check(const rt::RecordFile& file) { return check(file, rt::Outcome(rt::errorCode())); }

bool ItemTransaction::commit() {
    if (!open_ || !ok()) {
        cancel();
        return false;
    }
    open_ = false;
    for (rt::RecordFile* file : commitOrder(kind_)) {
        // A failed item commit cancels what follows. After a stored item the loop goes on: in a
        // Removal whose text commit fails, the count is still committed, and commit() returns
        // false with itemStored() true.
        if (!ok() && !itemStored_) {
            file->cancelBatch();
            continue;
        }
        if (!check(*file, file->endBatch())) continue;
        if (file == &files::ITEMS) itemStored_ = true;
    }
    if (!ok()) rt::setError(failureCode_, failureText_);
    return ok();
}

void ItemTransaction::cancel() {
    if (!open_) return;
    open_ = false;
    // Saved first, as cancelling the batches may change the shared error state.
    const int code = rt::errorCode();
    const std::string text = rt::errorText();
    for (rt::RecordFile* file : lockOrder()) file->cancelBatch();
    rt::setError(code, text);  // what went wrong stays the error to report
}

}  // namespace vandara
