// Record files: a keyed file of fixed-size records read into and written from one record buffer.
// Every operation leaves an error code and text (errors.h); 0 and an empty text on success. The
// operations that can fail give the code back too (an Outcome), for the caller to look at.
//
// Sequence: set* chooses a key (or record-number order) and a position in it; next and previous
// read from there. Records with equal key values follow one another in record-number order, so
// walking forward and backward always gives one order. Gets read one record without moving the
// sequence. next and previous past either end give 33 "RECORD NOT AVAILABLE".
//
// Holds: hold() arms the next read to hold the record it reads for this station (host name and
// process id). While another station's hold is in force the read keeps trying; a hold older than
// the hold time is broken by the station that asks. A station has at most one hold per file;
// rewrite, remove, release and close give it up. Plain reads ignore holds; rewrite, remove and
// empty of a record another station holds are refused with 43 "RECORD IS ALREADY HELD". A hold
// is a lease: once another station has broken it, the holder's rewrite or remove of the record
// writes nothing and gives 43 as well (record_file_engine.h).
//
// A full disk is 92 with the file named in its text: "ITEMS.DAT - DISK FULL".
//
// Where the file lives follows the setting VANDARA_DATABASE (record_store.h) each time it is
// opened: an SQLite file at its path, or the table its name gives in that database.
//
// Walks read ahead (read_ahead.h): next, previous, skip, eof and bof may be answered from records
// read a moment before (readAheadTime) by the same walk. Anything this station writes, holds or
// releases, and placing the sequence anew, makes them read the file again.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "control/errors.h"
#include "storage/record_file_engine.h"
#include "storage/record_file_layout.h"
#include "storage/record_store.h"

namespace vandara::rt {

using RecordPointer = int64_t;  // the record number; 0 is no record

class RecordFile {
public:
    static constexpr int kKeepTrying = -1;

    // `buffer` is the record buffer of layout.size bytes; `fileName` is resolved when opened. An
    // engine given here is kept whatever the setting says.
    RecordFile(const RecordLayout& layout, std::string fileName, void* buffer,
               std::unique_ptr<RecordFileEngine> engine = nullptr);
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    const std::string& fileName() const { return fileName_; }
    const RecordLayout& layout() const { return layout_; }
    bool isOpen() const;

    // Opens an existing file shared (a missing file is 2 and is not created); 46 when its keys
    // must be rebuilt, FILE OPENED READ-ONLY when only reads are possible.
    Outcome open();
    void close();
    // Computes every key again from the stored records (the file is closed for it and left closed).
    Outcome build();

    Outcome get(const KeyDefinition& key);  // the first record with the key value in the buffer; 35 if none
    Outcome get(RecordPointer pointer);     // 35 if there is no such record

    Outcome setToStart();  // record-number order: next reads the first record
    Outcome setToStart(const KeyDefinition& key);
    Outcome setToEnd();  // previous reads the last record
    Outcome setToEnd(const KeyDefinition& key);
    // On the key value in the buffer: next reads the first record at or after it, previous the
    // last record at or before it.
    Outcome set(const KeyDefinition& key);
    // On a record: next and previous both read it first. 35 (and nothing left to read) when the
    // record does not exist or the key does not list it.
    Outcome setAt(const KeyDefinition& key, RecordPointer pointer);
    Outcome next();
    Outcome previous();
    Outcome skip(int count);  // passes over records in the sequence without reading them
    // A hint after a set*: the walk from there will read about this many records. Changes no
    // result; the records may be read at once.
    void expect(int records);
    bool eof();  // no record follows in the sequence
    bool bof();  // no record precedes in the sequence

    // Every record the key lists, in the key's order, from the key alone: for each, the key's
    // fields are set in the buffer (a string as the key holds it, upper-cased for a
    // case-insensitive key; the other fields keep what they held) and `visit` runs. For a tally of
    // the whole file; the sequence and the current record stay as they were.
    Outcome scanKey(const KeyDefinition& key, const std::function<void()>& visit);

    Outcome add();      // a new record from the buffer; it becomes the current record
    Outcome rewrite();  // the current record from the buffer
    Outcome remove();   // the current record
    Outcome empty();    // every record

    Outcome hold(int waitSeconds = kKeepTrying);
    Outcome release();

    // The program's named texts beside the records (record_file_engine.h): every entry whose
    // name starts with `prefix` (which names its topic: "import/..."), and setting or removing
    // one, written like a record (in a batch, with it).
    Outcome metaEntries(std::string_view prefix, std::vector<MetaEntry>& entries);
    Outcome setMeta(std::string_view name, std::string_view value);
    Outcome eraseMeta(std::string_view name);

    // A batch of writes: from beginBatch to endBatch they reach the disk together instead of one
    // by one, as one transaction. Meanwhile other stations' writes to the file wait, so batches
    // are kept short, and holds taken in one are seen by others only at its end. endBatch leaves
    // the error of the commit; nothing of the batch is kept then. cancelBatch keeps nothing of it.
    // Batches nest: only the outermost endBatch commits, and cancelBatch ends every level.
    // Closing the file ends the batch too, keeping its writes. Each write is answered on its own
    // (a refused one leaves the others) unless the batch takes answers at its end: a file in a
    // database then sends its writes with the next read or the commit, in one round trip, and a
    // write's failure is reported there (rt::errorFile() naming its file) and keeps nothing.
    enum class Answers : uint8_t { EachWrite, AtTheEnd };
    Outcome beginBatch(Answers answers = Answers::EachWrite);
    Outcome endBatch();
    void cancelBatch();
    bool inBatch() const { return batchDepth_ > 0; }

    RecordPointer pointer() const;  // the record last read or added

    // A note kept beside the records (the board's identity): its value, empty when the file has
    // none. keepNote keeps the value unless the file has a note of that name already.
    std::string note(std::string_view name);
    Outcome keepNote(std::string_view name, const std::string& value);

private:
    struct Position {
        const KeyDefinition* key = nullptr;  // null: record-number order
        Bound forward = Bound::everything();
        Bound backward = Bound::nothing();
    };

    std::span<unsigned char> buffer() const { return {buffer_, layout_.size}; }
    bool checkKey(const KeyDefinition& key);
    bool checkOpen();
    bool checkCurrent();  // open, with a current record to write
    void place(const KeyDefinition* key, Bound forward, Bound backward);
    Outcome done() const;                      // the error code the operation left
    bool report(const Status& status);         // sets the error; true on success
    bool reportOnly(const Status& status);     // the same, leaving an unreachable store to the caller
    bool reportQuietly(const Status& status);  // the same, and never throws
    void followSetting();
    void atStep(std::string_view name) const;
    Asker asker();
    Status readHeldOrNot(const std::function<Status(const Asker*)>& read);
    void step(Direction direction, bool intoBuffer);
    bool hasNeighbour(Direction direction);
    void placeAfterRead(const KeyDefinition* key, RecordPointer pointer, std::span<const unsigned char> record);

    const RecordLayout& layout_;
    std::string fileName_;
    unsigned char* buffer_;
    std::unique_ptr<RecordFileEngine> engine_;
    bool engineGiven_;
    std::string engineDatabase_;  // the setting the engine was made for
    Position position_;
    mutable RecordPointer current_ = 0;  // kPendingPointer until an engine tells an insert's number
    bool holdArmed_ = false;
    int holdWaitSeconds_ = kKeepTrying;
    int batchDepth_ = 0;
    std::string station_;  // what the last Asker points into
};

// The hold time of every record file (the program sets 60 seconds at start).
void setHoldTime(std::chrono::milliseconds holdTime);
std::chrono::milliseconds holdTime();

// How long a write waits for another writer's lock on a file, or a read for another station's
// hold, when no session answers the wait (storage_wait.h): 10 seconds unless set.
void setLockWait(std::chrono::milliseconds wait);

// A lock or hold let go within this time is taken without a word; a longer wait is a storage wait.
inline constexpr std::chrono::milliseconds kQuietWait{50};

// Told how far a key rebuild (build) has come, 0 to 100, each time the figure changes.
void setRebuildProgress(std::function<void(int percent)> progress);

// Tests that stop or kill a process at a chosen step: called before every add, rewrite, remove,
// empty and meta write ("meta"), before every commit of a batch ("commit"), and after a read took
// a hold ("held").
using StepHook = std::function<void(const RecordFile& file, std::string_view step)>;
void setStepHook(StepHook hook);

// Who asks now, for code that uses an engine itself (the installer's copy): this station, the
// time, the hold time. `station` keeps the name the Asker points into.
Asker askerNow(std::string& station);

// This station's name: host name (or the setting VANDARA_STATION_HOST), the BBS node once known,
// and process id ("bbs:node3:4711").
std::string stationName();
// The node named by the drop file (0: none).
void setStationNode(int node);

// Makes a new, empty record file (in `database`, or an SQLite file when it is empty); refused (and
// nothing changed) when it exists. Only the installer makes files: the program never creates one.
Outcome createRecordFile(const RecordLayout& layout, const std::string& path,
                         const std::string& database = databaseSetting());

// A store that can no longer be reached (the database server stayed away past the reconnect
// limit) fails every later operation too, so the program ends there: the handler runs at the
// first operation that meets it, once after each setting, never while an exception unwinds nor
// in the closing steps. Open, close, build, the operations of a batch and its end leave it to
// their callers, which report their errors anyway.
void setUnreachableHandler(std::function<void(const RecordFile& file)> handler);

}  // namespace vandara::rt
