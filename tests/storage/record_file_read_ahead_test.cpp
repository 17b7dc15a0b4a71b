// Walks that read ahead: every step must read what a walk reading the file at each step would,
// whatever this station or another one does in between.
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <thread>
#include <tuple>

#include "record_file_fixture.h"
#include "storage/read_ahead.h"
#include "support/child_process.h"

namespace vandara::test {
namespace {

using namespace std::chrono_literals;
using rt::err::kDuplicateKey;
using rt::err::kFileDamaged;
using rt::err::kRecordNotAvailable;
using rt::err::kRecordNotFound;

// The span points into the caller's record and copies nothing, so it must be used while that
// record lives. The calls here pass it straight to a key function.
std::span<const unsigned char> bytesOf(const TestRecord& record) {
    return {reinterpret_cast<const unsigned char*>(&record), sizeof record};
}

class ReadAheadTest : public RecordFileTest {
protected:
    // Runs stay young unless a test says otherwise, so that what makes a walk read the file again
    // is the rule under test and never a slow machine.
    void SetUp() override {
        // The fixture's own setup runs first, then the time goes up to an hour. A test that wants
        // old runs sets usualTime again itself.
        RecordFileTest::SetUp();
        rt::setReadAheadTime(1h);
    }
    // The time belongs to no file object, so an hour left standing would carry over into the next
    // test of this process.
    void TearDown() override { rt::setReadAheadTime(usualTime); }

    // Up to `count` steps one way; the record numbers read, up to the first failure.
    std::vector<rt::RecordPointer> steps(bool forward, int count) {
        // The step that fails adds nothing to the list and its error code is left standing, so
        // callers can compare the records first and then check why the walk stopped.
        std::vector<rt::RecordPointer> read;
        for (int i = 0; i < count; ++i) {
            forward ? file.next() : file.previous();
            if (rt::errorCode() != 0) break;
            read.push_back(file.pointer());
        }
        return read;
    }

    // Ten records numbered 10, 20 ... 100 and named "a" to "j", walked along NumberKey.
    std::vector<rt::RecordPointer> addTens() {
        // The gaps of ten leave room for the tests to put a record between two others: 15 falls
        // between "a" (10) and "b" (20), 35 between "c" (30) and "d" (40).
        std::vector<TestRecord> records;
        for (int i = 0; i < 10; ++i) records.push_back(makeRecord(std::string(1, static_cast<char>('a' + i)), 10 * (i + 1)));
        return addAll(records);
    }

    // Read while the test object is constructed, which GoogleTest does before SetUp. Read any
    // later, it would hold the hour instead of the usual time.
    const std::chrono::milliseconds usualTime = rt::readAheadTime();
};

// The record numbers of `records` (added in order as `pointers`) sorted as `key` lists them.
std::vector<rt::RecordPointer> listed(const rt::KeyDefinition& key, const std::vector<TestRecord>& records,
                                      const std::vector<rt::RecordPointer>& pointers) {
    // Pairs compare by key value first and by record number second, so sorting them gives the
    // order a key must keep, equal values included.
    std::vector<std::pair<rt::KeyValue, rt::RecordPointer>> order;
    // A record the key leaves out has no listed value and drops out here, so the result can be
    // shorter than `records`.
    for (size_t i = 0; i < records.size(); ++i)
        if (auto value = rt::listedKeyValue(key, bytesOf(records[i]))) order.emplace_back(std::move(*value), pointers[i]);
    std::sort(order.begin(), order.end());
    std::vector<rt::RecordPointer> result;
    for (const auto& entry : order) result.push_back(entry.second);
    return result;
}

template <typename T>
std::vector<T> slice(const std::vector<T>& all, size_t from, size_t to) {
    // The range is half open: slice(all, 1, 4) gives the elements 1, 2 and 3, and equal bounds
    // give an empty list. It needs from <= to <= all.size().
    return {all.begin() + static_cast<long>(from), all.begin() + static_cast<long>(to)};
}

template <typename T>
std::vector<T> reversed(std::vector<T> values) {
    // `values` is the function's own copy, so the caller's list keeps its order.
    std::reverse(values.begin(), values.end());
    return values;
}

TEST_P(ReadAheadTest, LongWalksThroughDuplicatesKeepRecordNumberOrder) {
    // Groups of equal values longer than any run, so that runs start and end inside them.
    std::vector<TestRecord> records;
    // The numbers 0, 1 and 2 make three groups of 100 under NumberKey. The levels 0 and 1 under
    // the one tag "t" make two groups of 150 under TagKey. Within a group the record number alone
    // decides the order.
    for (int i = 0; i < 300; ++i)
        records.push_back(makeRecord("n" + std::to_string(i), i % 3, "t", static_cast<int16_t>(i % 2)));
    const auto pointers = addAll(records);
    for (const rt::KeyDefinition* key : {&NumberKey, &TagKey}) {
        SCOPED_TRACE(std::string(key->name));
        const auto expected = listed(*key, records, pointers);
        file.setToStart(*key);
        EXPECT_EQ(walk(true), expected);
        file.setToEnd(*key);
        EXPECT_EQ(reversed(walk(false)), expected);
        // Under NumberKey these places fall in the first, second and third group. Under TagKey the
        // first two share a group, so the walk starts well inside equal values each time.
        for (const size_t at : {size_t{37}, size_t{137}, size_t{250}}) {
            SCOPED_TRACE(at);
            file.setAt(*key, expected[at]);
            EXPECT_EQ(walk(true), slice(expected, at, expected.size()));
            // The forward walk has moved the sequence to the end, so it is placed again. The
            // record placed on is read in both directions, which is why the backward slice ends at
            // `at + 1`.
            file.setAt(*key, expected[at]);
            EXPECT_EQ(reversed(walk(false)), slice(expected, 0, at + 1));
        }
    }
}

TEST_P(ReadAheadTest, TurningRoundAnywhereReadsTheNeighbours) {
    std::vector<TestRecord> records;
    // Seven different numbers for 100 records, so that many turns happen between records of equal
    // value, where a step back must go by record number.
    for (int i = 0; i < 100; ++i) records.push_back(makeRecord("n" + std::to_string(i), i % 7));
    const auto expected = listed(NumberKey, records, addAll(records));
    // Around the ends of the runs a walk from the start reads, and at the end of the file.
    for (const int turn : {1, 2, 9, 10, 11, 29, 30, 31, 69, 70, 71, 99, 100}) {
        SCOPED_TRACE(turn);
        const auto at = static_cast<size_t>(turn);
        file.setToStart(NumberKey);
        // After `turn` steps the sequence stands on expected[turn - 1]; the checks below count
        // from there.
        ASSERT_EQ(steps(true, turn), slice(expected, 0, at));
        // Standing on the last record already counts as the end, without a failed step first. In
        // the same way bof is true on the first record, when a single step has been made.
        EXPECT_EQ(file.eof(), turn == 100);
        EXPECT_EQ(file.bof(), turn == 1);
        // With turn 1 there is nothing before the first record: this step fails and the sequence
        // stays where it is, so the steps below start from the same place as for the other turns.
        file.previous();
        if (turn > 1) {
            EXPECT_EQ(file.pointer(), expected[at - 2]);
            file.next();
            EXPECT_EQ(file.pointer(), expected[at - 1]) << "and round again";
        }
        // With turn 10 the sequence stands on the tenth record again. Ten steps back read the nine
        // before it, and the tenth step fails, which the next line checks.
        EXPECT_EQ(steps(false, turn), reversed(slice(expected, 0, at - 1)));
        EXPECT_EQ(rt::errorCode(), kRecordNotAvailable);
        EXPECT_EQ(steps(true, 3), slice(expected, 1, 4)) << "on from the first record, where the walk stopped";
        // From expected[3], one back is expected[2], two on is expected[4], and the next step
        // reads expected[5]. Skips must move the same position that the steps use.
        file.skip(-1);
        file.skip(2);
        file.next();
        EXPECT_EQ(file.pointer(), expected[5]);
    }
}

// What a walk should read, worked out from a plain copy of the records: the sequence's edges are
// places in (key value, record number) order, as the record file describes them.
class WalkModel {
public:
    using Place = std::pair<rt::KeyValue, rt::RecordPointer>;

    explicit WalkModel(const rt::KeyDefinition* key) : key_(key) {}

    // Whoever changes this map must call changed() afterwards, or the walk goes on in the old
    // sorted order.
    std::map<rt::RecordPointer, TestRecord> records;
    // The record a rewrite or removal acts on, apart from the place of the walk: adds and steps
    // into the buffer set it, skips and new places do not. It keeps the number of a removed
    // record, so that a second removal is expected to fail.
    rt::RecordPointer current = 0;

    // The first edge serves steps forward and the second steps back. At the start everything lies
    // ahead and nothing behind.
    void setToStart() { edges_ = {Edge::everything(), Edge::nothing()}; }
    void setToEnd() { edges_ = {Edge::nothing(), Edge::everything()}; }
    void set(const TestRecord& probe) {
        // Taken from the probe even if the key would not list such a record, since a probe marks a
        // place and need not match a record.
        const rt::KeyValue value = rt::keyComponents(*key_, bytesOf(probe));
        // The edges enclose the records of equal value, whatever their numbers. With the value 20
        // stored twice, a step forward reads the first of the two and a step back the second.
        edges_ = {Edge::at({value, INT64_MIN}, true), Edge::at({value, INT64_MAX}, true)};
    }
    int setAt(rt::RecordPointer pointer) {
        const auto it = records.find(pointer);
        const auto value = it == records.end() ? std::nullopt : rt::listedKeyValue(*key_, bytesOf(it->second));
        if (!value) {
            // A failed placing does not keep the old position: afterwards there is nothing to read
            // either way until the sequence is placed again.
            edges_ = {Edge::nothing(), Edge::nothing()};
            return kRecordNotFound;
        }
        // Both edges include the record itself, so the first step reads it in either direction.
        edges_ = {Edge::at({*value, pointer}, true), Edge::at({*value, pointer}, true)};
        return 0;
    }

    // The record the next step one way reads, if any.
    std::optional<Place> neighbour(bool forward) const {
        const auto& order = sorted();
        const Edge& edge = forward ? edges_.first : edges_.second;
        // Checked first because such an edge has an empty place, which must not be compared.
        if (edge.kind == Edge::Nothing) return std::nullopt;
        const auto beyond = [&](const Place& place) {
            // An inclusive edge lets its own place through once; step() then puts exclusive edges
            // there, so the record is not read again.
            if (edge.kind == Edge::Everything || (edge.inclusive && place == edge.place)) return true;
            return forward ? edge.place < place : place < edge.place;
        };
        if (forward) {
            const auto it = std::find_if(order.begin(), order.end(), beyond);
            if (it != order.end()) return *it;
        } else {
            // Searching from the far end finds the greatest place before the edge, which is the
            // nearest one behind.
            const auto it = std::find_if(order.rbegin(), order.rend(), beyond);
            if (it != order.rend()) return *it;
        }
        return std::nullopt;
    }
    int step(bool forward, bool intoBuffer) {
        const auto place = neighbour(forward);
        // The edges stay as they were, so after running off the end a step back reads the record
        // before the last one passed.
        if (!place) return kRecordNotAvailable;
        // Both directions now go on from this record without reading it again. The place stays
        // valid if the record is removed or moved, because it is a value and a number and not an
        // index into the list.
        edges_ = {Edge::at(*place, false), Edge::at(*place, false)};
        if (intoBuffer) current = place->second;
        return 0;
    }

    // The error a write of `record` in place of `replacing` (0: an add) should give.
    int refusal(const TestRecord& record, rt::RecordPointer replacing) const {
        // Comes before the search for duplicates: rewriting a removed record gives "not found"
        // even if the new name is also taken.
        if (replacing && !records.count(replacing)) return kRecordNotFound;
        // A blank name has no listed value and so clashes with nothing. Leaving out `replacing`
        // below lets a record be rewritten under its own name.
        const auto name = rt::listedKeyValue(NameKey, bytesOf(record));
        for (const auto& [pointer, other] : records)
            if (name && pointer != replacing && rt::listedKeyValue(NameKey, bytesOf(other)) == name) return kDuplicateKey;
        return 0;
    }
    void changed() { order_.reset(); }

private:
    // `place` and `inclusive` count for the kind At alone; the other two kinds are decided before
    // the place is looked at.
    struct Edge {
        enum Kind { Everything, Nothing, At } kind;
        Place place;
        bool inclusive;
        static Edge everything() { return {Everything, {}, false}; }
        static Edge nothing() { return {Nothing, {}, false}; }
        static Edge at(Place place, bool inclusive) { return {At, std::move(place), inclusive}; }
    };

    const std::vector<Place>& sorted() const {
        // Sorted on first use and kept until changed(), since a walk asks for its neighbour at
        // every step.
        if (!order_) {
            order_.emplace();
            for (const auto& [pointer, record] : records) {
                if (!key_) {
                    // Without a key the value is left empty in each place, so the record number
                    // alone gives the order.
                    order_->push_back({{}, pointer});
                } else if (auto value = rt::listedKeyValue(*key_, bytesOf(record))) {
                    order_->push_back({std::move(*value), pointer});
                }
            }
            std::sort(order_->begin(), order_->end());
        }
        return *order_;
    }

    // Null for record order. set() and setAt() need a key, so the random walk picks them only when
    // it has one.
    const rt::KeyDefinition* key_;
    std::pair<Edge, Edge> edges_{Edge::everything(), Edge::nothing()};
    mutable std::optional<std::vector<Place>> order_;
};

TestRecord randomRecord(std::mt19937& random) {
    static const char* const tags[] = {"a", "b", "B"};
    const bool named = random() % 4 != 0;
    // Narrow ranges on purpose: numbers 0 to 5, levels -1 to 1 and flags 0 or 1 give many equal
    // values, and 200 possible names give refused duplicates. About one record in four is unnamed
    // and absent from NameKey.
    return makeRecord(named ? "r" + std::to_string(random() % 200) : "", static_cast<int32_t>(random() % 6),
                      tags[random() % 3], static_cast<int16_t>(random() % 3) - 1, static_cast<uint8_t>(random() % 2));
}

class RandomWalkTest : public ReadAheadTest {
protected:
    // Steps in runs of up to 70 one way, skips, eof and bof, new places, and this station's adds,
    // rewrites and removals, each checked against the model.
    // In a batch, as the sysop's tools write: the file is this station's alone meanwhile, and a
    // walk that removes what it reads keeps its run.
    void randomWalk(const rt::KeyDefinition* key, unsigned seed, bool inBatch = false) {
        std::mt19937 random(seed);
        WalkModel model(key);
        // One test runs many walks on the same file, and the model starts without records.
        // Emptying may not restart the record numbers, so `first` is taken from the first add
        // below instead of being assumed.
        file.empty();
        if (inBatch) file.beginBatch();
        rt::RecordPointer first = 0, last = 0;
        const auto add = [&] {
            buffer = randomRecord(random);
            // Worked out before the add, while the model still holds just the records that the new
            // one could clash with.
            const int refusal = model.refusal(buffer, 0);
            file.add();
            ASSERT_EQ(rt::errorCode(), refusal);
            // A refused add must leave the current record as it was, so the model's stays too; a
            // later rewrite or removal would show a difference.
            if (refusal) return;
            ASSERT_GT(file.pointer(), last);
            last = file.pointer();
            if (!first) first = last;
            model.records[last] = buffer;
            model.current = last;
            model.changed();
        };
        // A fatal check inside the lambda leaves the lambda alone. This wrapper carries the
        // failure out, so that the walk does not go on with a model that no longer matches.
        for (int i = 0; i < 120; ++i) ASSERT_NO_FATAL_FAILURE(add());
        key ? file.setToStart(*key) : file.setToStart();
        model.setToStart();

        for (int op = 0; op < 400; ++op) {
            SCOPED_TRACE("operation " + std::to_string(op));
            const unsigned kind = random() % 100;
            if (kind < 40) {
                // Of the 40 step operations in 100, 26 go forward and 14 back, so turns are
                // frequent and the walk still reaches the end.
                const bool forward = kind < 26;
                const int count = 1 + static_cast<int>(random() % 70);
                for (int i = 0; i < count; ++i) {
                    forward ? file.next() : file.previous();
                    const int code = model.step(forward, true);
                    ASSERT_EQ(rt::errorCode(), code);
                    // A failed step is compared by its code alone; the position after it is
                    // checked by whatever operation comes next.
                    if (code) break;
                    ASSERT_EQ(file.pointer(), model.current);
                    ASSERT_TRUE(sameBytes(buffer, model.records.at(model.current)));
                }
            } else if (kind < 46) {
                // From -20 to 20. A count of zero must succeed and move nothing, for which the
                // loop below makes no model step.
                const int count = static_cast<int>(random() % 41) - 20;
                const TestRecord before = buffer;
                file.skip(count);
                int code = 0;
                // Stops at the first failure, leaving the model on the last record passed, where
                // the file must stand as well.
                for (int i = 0; i < std::abs(count) && code == 0; ++i) code = model.step(count > 0, false);
                ASSERT_EQ(rt::errorCode(), code);
                ASSERT_TRUE(sameBytes(buffer, before)) << "skipping reads nothing into the buffer";
            } else if (kind < 52) {
                // Asking for eof or bof must not move the walk; the model's edges are left alone
                // here, so a move would show in a later step.
                ASSERT_EQ(file.eof(), !model.neighbour(true));
                ASSERT_EQ(file.bof(), !model.neighbour(false));
            } else if (kind < 62) {
                const unsigned how = key ? random() % 4 : random() % 2;
                if (how == 0) {
                    key ? file.setToStart(*key) : file.setToStart();
                    model.setToStart();
                } else if (how == 1) {
                    key ? file.setToEnd(*key) : file.setToEnd();
                    model.setToEnd();
                } else if (how == 2) {
                    buffer = randomRecord(random);
                    file.set(*key);
                    model.set(buffer);
                } else {
                    // The range runs from `first` to one past `last`, so it takes in removed
                    // records and a number not handed out yet. For both, the model expects "not
                    // found" and nothing to read.
                    const rt::RecordPointer pointer = first + static_cast<rt::RecordPointer>(random() % (last - first + 2));
                    file.setAt(*key, pointer);
                    ASSERT_EQ(rt::errorCode(), model.setAt(pointer));
                }
            } else if (kind < 75) {
                ASSERT_NO_FATAL_FAILURE(add());
            } else if (kind < 90) {
                buffer = randomRecord(random);
                const int refusal = model.current ? model.refusal(buffer, model.current) : kRecordNotFound;
                file.rewrite();
                ASSERT_EQ(rt::errorCode(), refusal);
                // Guarded because indexing the map would bring a removed record back. The edges
                // are not touched: a rewrite can move the record in the key, but the walk goes on
                // from the place where it was read.
                if (!refusal) model.records[model.current] = buffer;
                model.changed();
            } else {
                // The current record may already be gone, as two removals can follow each other;
                // the second must then fail.
                const bool there = model.records.erase(model.current) > 0;
                file.remove();
                ASSERT_EQ(rt::errorCode(), there ? 0 : kRecordNotFound);
                model.changed();
            }
        }
        if (inBatch) {
            file.endBatch();
            ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
        }
    }
};

TEST_P(RandomWalkTest, StepsAndWritesOfThisStationMatchTheSortedRecords) {
    for (const bool inBatch : {false, true})
        for (const rt::KeyDefinition* key : {static_cast<const rt::KeyDefinition*>(nullptr), &NumberKey, &TagKey, &NameKey}) {
            for (const unsigned seed : {1u, 2u}) {
                // Names the key, seed and mode in a failure. The generator is seeded afresh for
                // each walk, so a failing one can be run alone.
                SCOPED_TRACE((key ? std::string(key->name) : "record order") + ", seed " + std::to_string(seed) +
                             (inBatch ? ", in a batch" : ""));
                randomWalk(key, seed, inBatch);
            }
        }
}

// The purge's walk: in a batch, each record read is removed before the next step. Every record
// is read once, in order, also when a record ahead is removed on the way.
TEST_P(ReadAheadTest, AWalkThatRemovesWhatItReadsInABatchReadsEachRecordOnce) {
    const auto p = addTens();
    file.beginBatch();
    file.setToStart(NumberKey);
    std::vector<rt::RecordPointer> read;
    for (file.next(); rt::errorCode() == 0; file.next()) {
        read.push_back(file.pointer());
        // The run read ahead was fetched before this removal. The walk must go on from the place
        // of the removed record and neither repeat nor skip a neighbour.
        file.remove();
        ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
        if (file.pointer() == p[2]) {
            // Reading "g" makes it the current record without moving the sequence, so the walk
            // continues behind "c". A run that already holds "g" must drop it.
            file.get(p[6]);
            file.remove();
            ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
        }
    }
    EXPECT_EQ(rt::errorCode(), kRecordNotAvailable);
    file.endBatch();
    // Nine of the ten: p[6] was removed before the walk came to it.
    EXPECT_EQ(read, (std::vector{p[0], p[1], p[2], p[3], p[4], p[5], p[7], p[8], p[9]}));
    file.setToStart();
    EXPECT_TRUE(walk(true).empty());
}

TEST_P(ReadAheadTest, WritesOfThisStationAreReadAtTheNextStep) {
    struct Case {
        const char* what;
        const rt::KeyDefinition* key;
        // Writes after the walk has read the first record; gives the records the walk reads next.
        std::function<std::vector<rt::RecordPointer>(rt::RecordFile&, TestRecord&, const std::vector<rt::RecordPointer>&)> write;
    };
    const Case cases[] = {
        {"an add ahead", &NumberKey,
         [](rt::RecordFile& ours, TestRecord& record, const auto& p) {
             // 15 falls right behind the 10 just read, so the new record must come before p[1],
             // which may already have been read ahead.
             record = makeRecord("new", 15);
             ours.add();
             return std::vector{ours.pointer(), p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9]};
         }},
        {"a rewrite that moves a record behind", &NumberKey,
         [](rt::RecordFile& ours, TestRecord& record, const auto& p) {
             // The get changes the current record and not the walk's place. With 5 in place of 30
             // the record sorts before the 10 already read, so the forward walk does not meet it.
             ours.get(p[2]);
             record = makeRecord("c", 5);
             ours.rewrite();
             return std::vector{p[1], p[3], p[4], p[5], p[6], p[7], p[8], p[9]};
         }},
        {"a rewrite that moves a record ahead", &NumberKey,
         [](rt::RecordFile& ours, TestRecord& record, const auto& p) {
             // From 100 to 25 the last record moves between p[1] (20) and p[2] (30), and must not
             // turn up at its old place as well.
             ours.get(p[9]);
             record = makeRecord("j", 25);
             ours.rewrite();
             return std::vector{p[1], p[9], p[2], p[3], p[4], p[5], p[6], p[7], p[8]};
         }},
        {"a removal", &NumberKey,
         [](rt::RecordFile& ours, TestRecord&, const auto& p) {
             ours.get(p[1]);
             ours.remove();
             return std::vector{p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9]};
         }},
        {"writes in a batch", &NumberKey,
         [](rt::RecordFile& ours, TestRecord& record, const auto& p) {
             ours.beginBatch();
             ours.get(p[1]);
             ours.remove();
             // The 35 lands between p[2] (30) and p[3] (40). The batch is still open when the walk
             // is compared, so this station must read its own unfinished writes.
             record = makeRecord("new", 35);
             ours.add();
             return std::vector{p[2], ours.pointer(), p[3], p[4], p[5], p[6], p[7], p[8], p[9]};
         }},
        {"emptying the file", nullptr,
         [](rt::RecordFile& ours, TestRecord&, const auto&) {
             ours.empty();
             return std::vector<rt::RecordPointer>{};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        file.empty();
        const auto p = addTens();
        c.key ? file.setToStart(*c.key) : file.setToStart();
        file.next();
        ASSERT_EQ(file.pointer(), p[0]);
        const auto expected = c.write(file, buffer, p);
        ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
        EXPECT_EQ(walk(true), expected);
        // Ends the batch that one case leaves open, after its walk has been compared, so that the
        // next round starts outside it.
        file.endBatch();
    }
}

// Another station: a child process that opens the file when told and changes it. It is started
// while this station's file is closed, for a child must not share an open file.
class OtherStation {
public:
    struct Result {
        int64_t code;
        rt::RecordPointer pointer;  // of the other station's record after its change
    };

    OtherStation(std::string path, std::function<void(rt::RecordFile&, TestRecord&)> change)
        : child_([path = std::move(path), change = std::move(change)](ChildProcess& self) {
              // The child waits here, so the test decides at which point of its own walk the
              // change happens.
              if (self.receiveFromParent() != 1) return 10;
              TestRecord record{};
              rt::RecordFile file(testLayout, path, &record);
              file.open();
              change(file, record);
              // Sent in the order in which change() receives them. The code is the one standing
              // after the last call of the change, so a test that expects a refusal must make the
              // refused call last.
              self.sendToParent(rt::errorCode());
              self.sendToParent(file.pointer());
              return 0;
          }) {}
    ~OtherStation() { child_.wait(); }

    Result change() {
        // Returns only after the child has reported, so the caller's next step surely comes after
        // the change. A code of -1 means that nothing was received.
        child_.sendToChild(1);
        const auto code = child_.receiveFromChild();
        const auto pointer = child_.receiveFromChild();
        return {code.value_or(-1), pointer.value_or(0)};
    }

private:
    ChildProcess child_;
};

TEST_P(ReadAheadTest, AnotherStationsChangesAreReadOnceTheRunIsOld) {
    const auto p = addTens();
    file.close();
    OtherStation other(path(), [p](rt::RecordFile& theirs, TestRecord& record) {
        theirs.get(p[1]);
        // The number stays 20 and the name alone changes, so the record keeps its place and its
        // contents show whether it was read anew.
        record = makeRecord("changed", 20);
        theirs.rewrite();
        theirs.get(p[2]);
        theirs.remove();
        record = makeRecord("new", 35);
        theirs.add();
    });
    file.open();
    file.setToStart(NumberKey);
    file.next();
    const auto change = other.change();
    ASSERT_EQ(change.code, 0);

    file.next();
    EXPECT_EQ(nameOf(buffer), "b") << "a young run serves what it read";

    rt::setReadAheadTime(usualTime);
    // Twice the allowed time makes the run old. The steps after this must read the file again, in
    // either direction.
    std::this_thread::sleep_for(usualTime * 2);
    file.previous();
    EXPECT_EQ(file.pointer(), p[0]);
    file.next();
    EXPECT_EQ(nameOf(buffer), "changed");
    // "c" is gone, and the other station's new record with 35 comes before p[3] with 40.
    EXPECT_EQ(walk(true), (std::vector{change.pointer, p[3], p[4], p[5], p[6], p[7], p[8], p[9]}));
}

TEST_P(ReadAheadTest, AnotherStationsChangeIsReadAfterAHoldAReleaseABatchOrANewPlace) {
    struct Case {
        const char* what;
        std::function<void(rt::RecordFile&, const std::vector<rt::RecordPointer>&)> then;  // leaves p[1] next
    };
    const Case cases[] = {
        {"a read with a hold armed", [](rt::RecordFile& ours, const auto&) { ours.hold(); }},
        {"a release", [](rt::RecordFile& ours, const auto&) { ours.release(); }},
        {"a batch begun", [](rt::RecordFile& ours, const auto&) { ours.beginBatch(); }},
        {"the sequence placed again",
         [](rt::RecordFile& ours, const auto&) {
             // Standing on the first record again is the same place as before, but placing the
             // sequence must drop the run even so.
             ours.setToStart();
             ours.next();
         }},
        {"the sequence placed on a record",
         [](rt::RecordFile& ours, const auto& p) {
             // The sequence includes the record it is placed on, so the step after this reads p[1]
             // itself.
             ours.setAt(NumberKey, p[1]);
         }},
        {"the file closed and opened",
         [](rt::RecordFile& ours, const auto&) {
             ours.close();
             ours.open();  // in record order from the start, as the walk was
             ours.next();
         }},
    };
    const auto p = addTens();
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh name in each round: a record kept from an earlier round cannot pass for the one
        // just written.
        const std::string name = "new" + std::to_string(++round);
        file.close();
        OtherStation other(path(), [&](rt::RecordFile& theirs, TestRecord& record) {
            theirs.get(p[1]);
            record = makeRecord(name, 20);
            theirs.rewrite();
        });
        file.open();
        file.setToStart();
        // Reads the first record while the second still has its old name. The run stays young for
        // an hour, so what makes the next step see the change is the case's own action and not its
        // age.
        file.next();
        ASSERT_EQ(other.change().code, 0);
        c.then(file, p);
        file.next();
        EXPECT_EQ(file.pointer(), p[1]);
        EXPECT_EQ(nameOf(buffer), name);
        // Ends the hold of the first case and the batch of the third. Left standing, they could
        // keep the next round's station from writing.
        file.release();
        file.endBatch();
    }
}

TEST_P(ReadAheadTest, AStepWithAHoldArmedHoldsTheRecordItReads) {
    const auto p = addTens();
    file.close();
    OtherStation other(path(), [p](rt::RecordFile& theirs, TestRecord&) {
        // Writes the record back unchanged; only the refusal matters here.
        theirs.get(p[1]);
        theirs.rewrite();
    });
    file.open();
    file.setToStart(NumberKey);
    file.next();
    // The first step may already have read the second record ahead. Serving it from memory would
    // leave it unheld, so an armed hold must send the next step to the file.
    file.hold();
    file.next();
    ASSERT_EQ(file.pointer(), p[1]);
    EXPECT_EQ(other.change().code, rt::err::kRecordHeld);
}

TEST_P(ReadAheadTest, ADamagedRecordStopsTheWalkWhereItStands) {
    std::vector<TestRecord> records;
    for (int i = 1; i <= 30; ++i) records.push_back(makeRecord("n" + std::to_string(i), i));
    const auto p = addAll(records);
    const std::string where = " WHERE id = " + std::to_string(p[14]);
    // One statement for SQLite and one for PostgreSQL, with the same effect: the fifteenth record
    // is left with two bytes, too short for a whole record.
    storeSql("UPDATE records SET data = x'0102'" + where, "UPDATE test SET data = '\\x0102'::bytea" + where);

    file.setToStart();
    // The fourteen records before the damaged one are served first, even if the run that was read
    // ahead reaches it.
    EXPECT_EQ(steps(true, 30), slice(p, 0, 14));
    EXPECT_EQ(rt::errorCode(), kFileDamaged);
    EXPECT_EQ(nameOf(buffer), "n14") << "the buffer keeps the last record read";
    file.next();
    EXPECT_EQ(rt::errorCode(), kFileDamaged) << "the walk does not pass over it";
    // The walk still stands on p[13], the last good record, so one step back reads p[12].
    file.previous();
    EXPECT_EQ(file.pointer(), p[12]);
    file.setToEnd();
    // From the other end it is the same: the records 29 down to 15 are read, then the damaged one
    // stops the walk.
    EXPECT_EQ(steps(false, 30), reversed(slice(p, 15, 30)));
    EXPECT_EQ(rt::errorCode(), kFileDamaged);
}

// A read transaction left open between steps would keep other stations' writes from ever being
// checkpointed into an SQLite file, and old rows from being cleared out of a database.
TEST_P(ReadAheadTest, NoReadIsLeftOpenBetweenSteps) {
    std::vector<TestRecord> records;
    for (int i = 0; i < 100; ++i) records.push_back(makeRecord("n" + std::to_string(i), i));
    addAll(records);
    file.setToStart(NumberKey);
    // Stops in the middle of the file, where a query left half read would still be open.
    EXPECT_EQ(steps(true, 15).size(), 15u);
    file.setToEnd();
    EXPECT_EQ(steps(false, 3).size(), 3u);

    if (engine() == Engine::Postgres) {
        // PostgreSQL reports "idle in transaction" for a connection that waits with a transaction
        // open; plain "idle" shows that none is left.
        EXPECT_EQ(schema->sql("SELECT state FROM pg_stat_activity WHERE application_name = 'vandara " +
                              rt::stationName() + "'"),
                  "idle");
        return;
    }
    sqlite3* db = nullptr;
    // A second connection, apart from the record file's own, so that the checkpoint runs into
    // whatever read the record file still has open.
    ASSERT_EQ(sqlite3_open_v2(path().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_stmt* checkpoint = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA wal_checkpoint(TRUNCATE)", -1, &checkpoint, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(checkpoint), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(checkpoint, 0), 0) << "the checkpoint was blocked by a reader";
    // The statement must go first: sqlite3_close refuses to close a connection that still has one.
    sqlite3_finalize(checkpoint);
    sqlite3_close(db);
}

INSTANTIATE_TEST_SUITE_P(Engines, ReadAheadTest, everyEngine(), engineName);
INSTANTIATE_TEST_SUITE_P(Engines, RandomWalkTest, everyEngine(), engineName);

}  // namespace
}  // namespace vandara::test
