// One write transaction for an item, its text and its count: ITEMS.DAT, MEMO.DAT and CAL.DAT
// each batched, their write locks taken in that order on every node so that none waits on
// another in a ring. Each file commits on its own at the end, in an order that leaves the least
// harm should the node die between two commits; a failure before the item's commit keeps
// nothing.
#pragma once

#include <string>

#include "storage/record_file.h"

namespace vandara {

class ItemTransaction {
public:
    // Saving an item commits its text, then the item, then the count: between two commits
    // there is at most a text no item points to yet, or an item whose count is not yet moved.
    // Removing one commits the item, then its text, then the count: between them there is at
    // most a text no item points to, or a count for an item already gone.
    enum class Kind { Save, Removal };

    // Takes the three write locks; check ok().
    explicit ItemTransaction(Kind kind);
    ~ItemTransaction();  // keeps nothing unless committed
    ItemTransaction(const ItemTransaction&) = delete;
    ItemTransaction& operator=(const ItemTransaction&) = delete;

    // After an operation on one of the three files, with what it came to (or, for a procedure
    // that leaves only the error state, that): true when it succeeded; otherwise the first
    // failure is kept (file and error) and the transaction keeps nothing.
    bool check(const rt::RecordFile& file, rt::Outcome outcome);
    bool check(const rt::RecordFile& file);
    bool ok() const { return failureCode_ == 0; }

    // Commits the three files in the kind's order. A failure before the item's commit keeps
    // nothing that follows it; once the item is committed the rest are committed still.
    bool commit();
    // Whether the item's commit went through (so the change is stored, even if a later commit failed).
    bool itemStored() const { return itemStored_; }
    // Keeps nothing written since it began.
    void cancel();

    // The first failure: its error code and text, and the file it came from.
    int failureCode() const { return failureCode_; }
    const std::string& failureText() const { return failureText_; }
    const std::string& failedFile() const { return failedFile_; }

private:
    void fail(const rt::RecordFile& file);

    Kind kind_;
    bool open_ = false;
    bool itemStored_ = false;
    int failureCode_ = 0;
    std::string failureText_;
    std::string failedFile_;
};

}  // namespace vandara
