// Read-ahead runs: which steps a run can answer, and how long the next run should be.
#include "storage/read_ahead.h"

#include <algorithm>
#include <atomic>

#include "control/context.h"
#include "platform/clock.h"

namespace vandara::rt {

namespace {

// How long a run serves, a part of the context.
struct ReadAheadTime {
    static constexpr ContextPart kPart = ContextPart::ReadAhead;
    std::atomic<int64_t> ms{50};
};

std::atomic<int64_t>& readAheadMs() { return context().part<ReadAheadTime>().ms; }

// A day list page. Not more: records of one key value lie apart in the file, so each one
// read and not needed costs a page read of its own.
constexpr size_t kFirstRun = 10;
constexpr size_t kLongestRun = 256;
constexpr size_t kLongestRunBytes = size_t{64} * 1024;  // so that runs of big records stay small
// A walk that removes what it reads touches other pages of the file as it goes: a longer run
// would be pushed out of the file's page cache before its records are removed, and read again.
constexpr size_t kLongestRemovingRun = 16;

bool sameBound(const Bound& a, const Bound& b) {
    if (a.kind != b.kind) return false;
    return a.kind != Bound::Kind::At || (a.pointer == b.pointer && a.inclusive == b.inclusive && a.value == b.value);
}

}  // namespace

void setReadAheadTime(std::chrono::milliseconds time) { readAheadMs() = time.count(); }
std::chrono::milliseconds readAheadTime() { return std::chrono::milliseconds(readAheadMs().load()); }

ReadAhead::ReadAhead(size_t recordSize)
    : recordSize_(recordSize),
      longest_(std::clamp<size_t>(kLongestRunBytes / std::max<size_t>(recordSize, 1), 1, kLongestRun)),
      first_(std::min(kFirstRun, longest_)),
      length_(first_) {}

bool ReadAhead::young() const { return platform::coarseMilliseconds() - readAtMs_ < readAheadMs().load(); }

// A step's bound is the record it stands after: its record number and its key value.
bool ReadAhead::matches(const Entry& entry, const Bound& bound) const {
    return entry.pointer == bound.pointer && entry.value == bound.value;
}

bool ReadAhead::isLast(const Bound& bound) const {
    return bound.kind == Bound::Kind::At && !bound.inclusive && count_ > 0 && matches(entries_[count_ - 1], bound);
}

ReadAhead::Answer ReadAhead::lookup(const KeyDefinition* key, Direction direction, const Bound& bound,
                                    std::span<unsigned char> out, int64_t& pointer) {
    if (!live_ || key != key_ || !young()) return Answer::Unknown;
    const size_t count = count_;
    size_t after;  // the run's records up to this one are behind the step
    if (direction == direction_ && sameBound(bound, from_)) {
        after = 0;
    } else {
        if (bound.kind != Bound::Kind::At || bound.inclusive || count == 0) return Answer::Unknown;
        size_t found = count;
        for (size_t k = 0; k < count && found == count; ++k) {
            const size_t i = (hint_ + k) % count;
            if (matches(entries_[i], bound)) found = i;
        }
        if (found == count) return Answer::Unknown;
        if (direction != direction_) {
            // Turning round: the record before the run's first one was never read.
            if (found == 0) return Answer::Unknown;
            serve(found - 1, out, pointer);
            return Answer::Record;
        }
        after = found + 1;
    }
    if (after == count) return reachedEnd_ ? Answer::End : Answer::Unknown;
    serve(after, out, pointer);
    return Answer::Record;
}

size_t ReadAhead::lengthFor(const KeyDefinition* key, Direction direction, const Bound& bound) const {
    const bool goingOn = live_ && key == key_ && direction == direction_ && isLast(bound);
    return goingOn ? std::min(length_ * 2, removing_ ? std::min(longest_, kLongestRemovingRun) : longest_) : length_;
}

void ReadAhead::begin(const KeyDefinition* key, Direction direction, const Bound& bound, size_t length) {
    clear();
    live_ = true;
    key_ = key;
    direction_ = direction;
    from_ = bound;
    length_ = length;
    records_.reserve(length * recordSize_);
    readAtMs_ = platform::coarseMilliseconds();
}

void ReadAhead::add(int64_t pointer, std::span<const unsigned char> record) {
    // Entries keep their room from run to run; only those up to count_ belong to this one.
    if (count_ == entries_.size()) entries_.emplace_back();
    Entry& entry = entries_[count_++];
    entry.pointer = pointer;
    if (key_)
        keyComponentsInto(*key_, record, entry.value);
    else
        entry.value.clear();
    records_.insert(records_.end(), record.begin(), record.end());
}

void ReadAhead::finish(bool reachedEnd) { reachedEnd_ = reachedEnd; }

bool ReadAhead::serveFirst(std::span<unsigned char> out, int64_t& pointer) {
    if (count_ == 0) return false;
    serve(0, out, pointer);
    return true;
}

void ReadAhead::serve(size_t index, std::span<unsigned char> out, int64_t& pointer) {
    const auto record = records_.begin() + static_cast<std::ptrdiff_t>(index * recordSize_);
    std::copy(record, record + static_cast<std::ptrdiff_t>(recordSize_), out.begin());
    pointer = entries_[index].pointer;
    hint_ = index;
    furthest_ = std::max(furthest_, index + 1);
}

void ReadAhead::drop() {
    if (live_ && furthest_ < count_) length_ = std::max<size_t>(length_ / 2, 1);
    clear();
}

void ReadAhead::removed(int64_t pointer) {
    removing_ = true;
    for (size_t i = 0; i < count_; ++i) {
        if (entries_[i].pointer != pointer) continue;
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
        const auto record = records_.begin() + static_cast<std::ptrdiff_t>(i * recordSize_);
        records_.erase(record, record + static_cast<std::ptrdiff_t>(recordSize_));
        --count_;
        if (furthest_ > i) --furthest_;
        if (hint_ > i) --hint_;
        return;
    }
}

void ReadAhead::restart() {
    clear();
    length_ = first_;
    removing_ = false;
}

void ReadAhead::expect(size_t records) { length_ = std::clamp<size_t>(records, 1, longest_); }

void ReadAhead::close() {
    restart();
    entries_ = {};
    records_ = {};
}

void ReadAhead::clear() {
    live_ = false;
    count_ = 0;
    records_.clear();
    reachedEnd_ = false;
    hint_ = 0;
    furthest_ = 0;
}

}  // namespace vandara::rt
