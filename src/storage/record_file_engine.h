// The storage engine under a record file: what a keyed store must offer so that RecordFile can
// give the procedures their file services. One engine object serves one data file.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include <utility>

#include "storage/record_file_keys.h"
#include "storage/record_file_layout.h"

namespace vandara::rt {

// An error code and text as the procedures see them (errors.h); code 0 is success.
struct Status {
    int code = 0;
    std::string text;
    std::string file;  // the file the failure came from when not the one asked ("MEMO.DAT")

    Status() = default;
    Status(int code_, std::string text_, std::string file_ = {})
        : code(code_), text(std::move(text_)), file(std::move(file_)) {}

    bool ok() const { return code == 0; }
    static Status of(int code);  // with the standard text
};

// One edge of a position in a key's order (records ordered by key value, then record number).
struct Bound {
    enum class Kind : uint8_t { Everything, Nothing, At };
    Kind kind = Kind::Everything;
    KeyValue value;       // with Kind::At
    int64_t pointer = 0;  // with Kind::At: the record number that breaks ties
    bool inclusive = true;

    static Bound everything() { return {}; }
    static Bound nothing() { return {Kind::Nothing, {}, 0, true}; }
    static Bound at(KeyValue value, int64_t pointer, bool inclusive) {
        return {Kind::At, std::move(value), pointer, inclusive};
    }
};

enum class Direction : uint8_t { Forward, Backward };

// A named text the program keeps beside a file's records, in the file's meta table. The program's
// own entries are named "topic/...", apart from the engine's (the file's kind, size and keys).
struct MetaEntry {
    std::string name, value;
    bool operator==(const MetaEntry&) const = default;
};

// Who asks, for the holds: a hold another station took at least `holdTimeMs` ago is broken by
// whoever asks next. Each engine tells a hold's age by a clock that no station's clock setting or
// clock step moves: the machine's boot-time clock for files on one machine, the server's clock for
// a database that several machines share.
struct Asker {
    std::string_view station;
    int64_t holdTimeMs;
};

// How long an operation waits for another writer's lock on the file before it gives up with 32
// "FILE LOCKED BY ANOTHER STATION" (record_file.h sets it).
std::chrono::milliseconds lockWait();

// A key rebuild tells how far it has come, `done` of `total` steps of its work, every so often
// (record_file.h passes it on as a percentage).
void rebuildProgress(int64_t done, int64_t total);

class RecordFileEngine {
public:
    virtual ~RecordFileEngine() = default;

    // Makes a new, empty file; refused when the path exists. Leaves the engine closed.
    virtual Status create(const std::string& path) = 0;
    // Opens an existing file for shared use. A file that is open after the call may still report
    // FILE OPENED READ-ONLY (reads work) or KEY FILE MUST BE REBUILT (nothing works but rebuild).
    virtual Status open(const std::string& path) = 0;
    // Gives up this station's hold and closes; nothing happens when the file is not open.
    virtual void close(std::string_view station) = 0;
    virtual bool isOpen() const = 0;
    // Computes every key again from the stored records; the file must be closed.
    virtual Status rebuildKeys(const std::string& path) = 0;

    // Reads a record by number into `out`. With a holder, holds it in the same step (43 when
    // another station's hold is still in force, and nothing is held).
    virtual Status read(int64_t pointer, std::span<unsigned char> out, const Asker* holder) = 0;
    // Reads the first record beyond `bound` in `direction` along `key` (null: record-number
    // order) and tells its number; 33 when there is none. Holds it as `read` does.
    virtual Status seek(const KeyDefinition* key, Direction direction, const Bound& bound, std::span<unsigned char> out,
                        int64_t& pointer, const Asker* holder) = 0;
    // Reads the first record (by record number) whose value of `key` is `value` and tells its
    // number; 35 when there is none. Holds it as `read` does. The default seeks to the value and
    // looks at what it found.
    virtual Status find(const KeyDefinition& key, const KeyValue& value, std::span<unsigned char> out, int64_t& pointer,
                        const Asker* holder);
    // A step of a walk: seek without a hold. An engine may read ahead of the walk and serve its
    // next steps from what it read, while that is young and until a write, a hold, a release, a
    // batch or forgetReadAhead.
    virtual Status walk(const KeyDefinition* key, Direction direction, const Bound& bound, std::span<unsigned char> out,
                        int64_t& pointer) {
        return seek(key, direction, bound, out, pointer, nullptr);
    }
    // Every value the key lists, in the key's order, each given to `visit`: a tally of the whole
    // file that needs nothing but the key. `scratch` is room for one record. The default walks the
    // records; an engine that keeps the key's values apart reads them alone.
    virtual Status scanKey(const KeyDefinition& key, std::span<unsigned char> scratch,
                           const std::function<void(const KeyValue&)>& visit);
    // The sequence was placed anew: nothing read before is served again.
    virtual void forgetReadAhead() {}
    // A hint: the walk just placed will read about this many records, which an engine that reads
    // ahead may read at once.
    virtual void expectWalk(size_t /*records*/) {}

    // Inside a batch an engine may send an insert with the batch's next exchange and give
    // kPendingPointer for its number, which settledPointer then tells (0 when it failed).
    virtual Status insert(std::span<const unsigned char> record, int64_t& pointer) = 0;
    static constexpr int64_t kPendingPointer = -1;
    virtual int64_t settledPointer() { return 0; }
    // Rewrite and delete give up the record's hold. A hold is a lease:
    // - when the asker took a hold on the record (and has not given it up), the write succeeds
    //   only while that hold is still the asker's own, checked in the same transaction as the
    //   write; when another station broke it meanwhile (took it over, and perhaps released it)
    //   nothing is written and the result is 43;
    // - a write by a station that did not hold the record is refused with 43 only while another
    //   station's hold is in force.
    // A hold left past the hold time but taken over by nobody is still the holder's own.
    virtual Status update(int64_t pointer, std::span<const unsigned char> record, const Asker& asker) = 0;
    virtual Status erase(int64_t pointer, const Asker& asker) = 0;
    // Deletes every record; 43 when another station holds one.
    virtual Status eraseAll(const Asker& asker) = 0;
    virtual Status release(std::string_view station) = 0;

    // The program's entries of the meta table (names with a "/") that start with `prefix`, in the
    // order of their names' bytes. Writing one sets or removes it, as a write of the file: within
    // a batch, part of its transaction.
    virtual Status metaEntries(std::string_view prefix, std::vector<MetaEntry>& entries) = 0;
    virtual Status setMeta(std::string_view name, std::string_view value) = 0;
    virtual Status eraseMeta(std::string_view name) = 0;

    // A batch: the writes until endBatch are one transaction, which holds the file's write lock
    // from beginBatch on (waiting for another writer's as a storage wait does, 32 when it is given
    // up). This station reads its own writes meanwhile. endBatch commits it; when the commit fails
    // nothing of the batch is kept. cancelBatch keeps nothing of it. Either way a hold taken or
    // given up in the batch is as the outcome left it. RecordFile calls these once per batch,
    // never nested. An engine may report a write's failure at a later operation of the batch or
    // at its end, naming the write's file in Status::file; the batch keeps nothing then.
    //
    // Writers that batch several files at once (an item, its text and its count) begin them in
    // the order ITEMS, MEMO, CAL, so nodes never wait on each other in a ring, and end them only
    // after their last write, one file after another (a failure cancels the files not yet ended
    // before the item's). An engine whose files share one transaction may commit it at the first
    // endBatch and give the later ones the same result; a cancel of any of them ends it.
    virtual Status beginBatch(bool answersLater) = 0;
    virtual Status endBatch() = 0;
    virtual Status cancelBatch() = 0;

    // Whether another station holds a record of the file (a hold in force).
    virtual Status heldByOthers(const Asker& asker, bool& held) = 0;

    // A note kept beside the records, not one of them (the board's identity): its value, empty
    // when there is none; kept unless the file has one of that name already.
    virtual Status note(std::string_view name, std::string& value) = 0;
    virtual Status keepNote(std::string_view name, const std::string& value) = 0;

    // Moving a file to another engine. The highest record number the file has handed out
    // (removed records count too); then, on a new and empty file, its records under the numbers
    // they had, ending with the highest number the file must never hand out again. Nothing else
    // runs on the file between beginRestore and endRestore.
    virtual Status lastRecordNumber(int64_t& number) = 0;
    virtual Status beginRestore() = 0;
    virtual Status restore(int64_t pointer, std::span<const unsigned char> record) = 0;
    virtual Status endRestore(int64_t lastRecordNumber) = 0;
};

}  // namespace vandara::rt
