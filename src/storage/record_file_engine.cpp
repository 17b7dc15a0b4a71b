// What every engine can do the same way, over the operations each one has.
#include "storage/record_file_engine.h"

#include <climits>

#include "control/errors.h"

namespace vandara::rt {

Status RecordFileEngine::find(const KeyDefinition& key, const KeyValue& value, std::span<unsigned char> out,
                              int64_t& pointer, const Asker* holder) {
    // INT64_MIN sorts before any other record number, so among records with equal values the
    // lowest number is found first.
    Status status = seek(&key, Direction::Forward, Bound::at(value, INT64_MIN, true), out, pointer, holder);
    if (status.code == err::kRecordNotAvailable) return Status::of(err::kRecordNotFound);
    // The seek stops at the next higher value when there is no match: looking for 5 among 3 and 7
    // reads 7, whose hold must be given up again.
    if (status.ok() && keyComponents(key, out) != value) {
        if (holder) release(holder->station);
        return Status::of(err::kRecordNotFound);
    }
    return status;
}

Status RecordFileEngine::scanKey(const KeyDefinition& key, std::span<unsigned char> scratch,
                                 const std::function<void(const KeyValue&)>& visit) {
    Bound from = Bound::everything();
    int64_t pointer = 0;
    for (;;) {
        Status status = walk(&key, Direction::Forward, from, scratch, pointer);
        // Running out of records is the normal end, also when the key lists none.
        if (status.code == err::kRecordNotAvailable) return {};
        if (!status.ok()) return status;
        // Excludes the record just read but not its duplicates: after value 5, record 2 comes
        // value 5, record 3.
        from = Bound::at(keyComponents(key, scratch), pointer, false);
        visit(from.value);
    }
}

}  // namespace vandara::rt
