// Batches of writes, ended by time.
#include "sysop/write_batch.h"

#include "control/errors.h"
#include "data/files.h"

namespace vandara::sysop {

namespace {
// How long another node's write may have to wait for one of our batches. The end of a batch
// writes the pages it changed twice (the journal, then the file), each with a sync: on a large
// file, whose pages a batch changes all over, shorter batches pay that far more often.
constexpr auto kBatchTime = std::chrono::milliseconds(1000);
}  // namespace

WriteBatch::WriteBatch(std::initializer_list<rt::RecordFile*> files) : files_(files) { begin(); }

WriteBatch::~WriteBatch() { end(); }

void WriteBatch::begin() {
    // A batch not begun leaves each write to be answered on its own, as it goes.
    for (rt::RecordFile* file : files_) file->beginBatch().ignore();
    started_ = std::chrono::steady_clock::now();
    open_ = true;
}

bool WriteBatch::end() {
    if (!open_) return failure_.empty();
    open_ = false;
    for (rt::RecordFile* file : files_) {
        if (!file->endBatch() && failure_.empty()) failure_ = files::labelOf(*file) + " - " + rt::errorText();
    }
    return failure_.empty();
}

bool WriteBatch::pace() {
    if (!open_) return failure_.empty();
    if (std::chrono::steady_clock::now() - started_ < kBatchTime) return true;
    if (!end()) return false;
    begin();
    return true;
}

bool WriteBatch::finish() { return end(); }

}  // namespace vandara::sysop
