// Read-ahead for walks along a record file: a run of the records that follow a position in one
// direction, read by one statement, from which the next steps of the walk are served. One run
// per open file; it is young (readAheadTime) or not used at all.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include "storage/record_file_engine.h"

namespace vandara::rt {

// How long a run may serve steps after it was read: short, so that a caller's next key always
// reads the file as it is now.
void setReadAheadTime(std::chrono::milliseconds time);
std::chrono::milliseconds readAheadTime();

class ReadAhead {
public:
    enum class Answer : uint8_t { Record, End, Unknown };

    explicit ReadAhead(size_t recordSize);

    // The record beyond `bound` in `direction` along `key` (null: record-number order) as the run
    // knows it: Record (copied out), End (the run reached the end of the sequence) or Unknown.
    Answer lookup(const KeyDefinition* key, Direction direction, const Bound& bound, std::span<unsigned char> out,
                  int64_t& pointer);

    // How many records to read for a walk from `bound`: more while a walk goes on in one way.
    size_t lengthFor(const KeyDefinition* key, Direction direction, const Bound& bound) const;
    // A new run from `bound`: its records in walk order, then finish; the first is served at once.
    void begin(const KeyDefinition* key, Direction direction, const Bound& bound, size_t length);
    void add(int64_t pointer, std::span<const unsigned char> record);
    void finish(bool reachedEnd);
    bool serveFirst(std::span<unsigned char> out, int64_t& pointer);

    // The file changed, or a hold was taken or given up: the run goes. A run cut short makes the
    // next one shorter, so a walk that writes as it goes soon reads one record at a time.
    void drop();
    // The record was removed by this station while no other could write (inside a batch): the
    // run goes on without it, the rest of the file being as it was read.
    void removed(int64_t pointer);
    // The sequence was placed anew: the run goes and the next one starts at the first length.
    void restart();
    // The walk just placed is expected to read about this many records: the next run reads them.
    void expect(size_t records);
    // The file was closed: nothing of the run stays, not even its memory.
    void close();

private:
    struct Entry {
        int64_t pointer;
        KeyValue value;
    };

    bool young() const;
    bool matches(const Entry& entry, const Bound& bound) const;
    bool isLast(const Bound& bound) const;
    void serve(size_t index, std::span<unsigned char> out, int64_t& pointer);
    void clear();

    const size_t recordSize_;
    const size_t longest_;  // records of this size in a run at most
    const size_t first_;    // the length of the first run after the sequence is placed
    size_t length_;         // the length asked for by the last run
    bool live_ = false;
    bool removing_ = false;  // the walk removes records as it goes: its runs stay short
    const KeyDefinition* key_ = nullptr;
    Direction direction_ = Direction::Forward;
    Bound from_;
    std::vector<Entry> entries_;  // the first count_ are the run's
    size_t count_ = 0;
    std::vector<unsigned char> records_;  // entries_.size() records, back to back
    bool reachedEnd_ = false;
    int64_t readAtMs_ = 0;
    size_t hint_ = 0;      // where the next lookup most likely matches
    size_t furthest_ = 0;  // entries served so far, counted from the first
};

}  // namespace vandara::rt
