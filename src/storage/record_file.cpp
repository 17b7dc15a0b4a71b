// Record files: the buffer, the sequence position and the waits for holds, over an engine.
#include "storage/record_file.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <exception>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "control/context.h"
#include "control/control.h"
#include "control/errors.h"
#include "platform/host_name.h"
#include "platform/settings.h"
#include "platform/signals.h"
#include "storage/storage_wait.h"

namespace vandara::rt {

namespace {
// The session's settings of every record file, a part of the context.
struct RecordFiles {
    static constexpr ContextPart kPart = ContextPart::RecordFiles;
    std::atomic<int64_t> holdTimeMs{60'000};
    std::atomic<int64_t> lockWaitMs{10'000};
    StepHook stepHook;
    std::atomic<int> stationNode{0};
    std::function<void(const RecordFile&)> unreachableHandler;
    bool unreachableHandled = false;
    std::function<void(int)> rebuildProgressShown;
    int lastPercentShown = -1;
};

RecordFiles& settings() { return context().part<RecordFiles>(); }
}  // namespace

void setUnreachableHandler(std::function<void(const RecordFile& file)> handler) {
    settings().unreachableHandler = std::move(handler);
    settings().unreachableHandled = false;
}

Status Status::of(int code) { return {code, standardErrorText(code)}; }

void setHoldTime(std::chrono::milliseconds time) { settings().holdTimeMs = time.count(); }
std::chrono::milliseconds holdTime() { return std::chrono::milliseconds(settings().holdTimeMs.load()); }

void setLockWait(std::chrono::milliseconds wait) { settings().lockWaitMs = wait.count(); }
std::chrono::milliseconds lockWait() { return std::chrono::milliseconds(settings().lockWaitMs.load()); }

void setStepHook(StepHook hook) { settings().stepHook = std::move(hook); }

void setRebuildProgress(std::function<void(int percent)> progress) {
    settings().rebuildProgressShown = std::move(progress);
    settings().lastPercentShown = -1;
}

void rebuildProgress(int64_t done, int64_t total) {
    RecordFiles& files = settings();
    if (!files.rebuildProgressShown || total <= 0) return;
    // An estimate the rebuild makes better as it learns what is to do: shown only as it grows.
    const int percent = static_cast<int>(std::clamp<int64_t>(done * 100 / total, 0, 100));
    if (percent <= files.lastPercentShown) return;
    files.lastPercentShown = percent;
    files.rebuildProgressShown(percent);
}

std::string stationName() {
    // Never destroyed: files still open at exit ask for it from their destructors.
    static const std::string* host = new std::string(platform::hostName());
    // A machine may stand in for another (containers sharing a host name, tests of several
    // machines on one): the setting names the host part then.
    const std::string given = platform::setting("VANDARA_STATION_HOST");
    const int node = settings().stationNode.load();
    const std::string nodePart = node > 0 ? "node" + std::to_string(node) + ":" : "";
    // asked each time: a forked child is another station
    return (given.empty() ? *host : given) + ":" + nodePart + std::to_string(getpid());
}

void setStationNode(int node) { settings().stationNode.store(node); }

Outcome createRecordFile(const RecordLayout& layout, const std::string& path, const std::string& database) {
    const Status status = makeEngine(layout, database)->create(path);
    setError(status.code, status.text);
    return Outcome(status.code);
}

RecordFile::RecordFile(const RecordLayout& layout, std::string fileName, void* buffer,
                       std::unique_ptr<RecordFileEngine> engine)
    : layout_(layout),
      fileName_(std::move(fileName)),
      buffer_(static_cast<unsigned char*>(buffer)),
      engineGiven_(engine != nullptr),
      engineDatabase_(engine ? std::string() : databaseSetting()) {
    engine_ = engine ? std::move(engine) : makeEngine(layout, engineDatabase_);
}

// The files of the program are made before it starts; where they live is decided when they open.
void RecordFile::followSetting() {
    if (engineGiven_) return;
    std::string database = databaseSetting();
    if (database == engineDatabase_) return;
    engine_->close(stationName());
    engine_ = makeEngine(layout_, database);
    engineDatabase_ = std::move(database);
}

RecordFile::~RecordFile() { engine_->close(stationName()); }

bool RecordFile::isOpen() const { return engine_->isOpen(); }

Outcome RecordFile::done() const { return Outcome(errorCode()); }

bool RecordFile::reportQuietly(const Status& status) {
    storageWaitOver();
    const std::string& file = status.file.empty() ? fileName_ : status.file;
    // Which disk is full matters: the files may not all live on one.
    if (status.code == err::kDiskFull)
        setError(status.code, file + " - " + status.text);
    else
        setError(status.code, status.text);
    if (!status.ok()) setErrorFile(file);
    return status.ok();
}

bool RecordFile::reportOnly(const Status& status) {
    reportQuietly(status);
    // What the session met while the operation waited (a hang-up, the time up) goes on from here.
    throwKept();
    // A file that stayed locked because the program was asked to end: it ends now.
    if (status.code == err::kFileLocked && platform::terminationRequested()) endProgram();
    return status.ok();
}

bool RecordFile::report(const Status& status) {
    reportOnly(status);
    // Inside a batch the writer ends it with what it was writing said.
    // The closing steps report what they could not write themselves.
    RecordFiles& files = settings();
    if (status.code == err::kDatabaseUnreachable && files.unreachableHandler && !files.unreachableHandled &&
        batchDepth_ == 0 && !exitBegun() && std::uncaught_exceptions() == 0) {
        files.unreachableHandled = true;
        // A copy: the handler may name another.
        const auto handler = files.unreachableHandler;
        handler(*this);
    }
    return status.ok();
}

void RecordFile::atStep(std::string_view name) const {
    if (const StepHook& hook = settings().stepHook) hook(*this, name);
}

bool RecordFile::checkOpen() { return isOpen() || report(Status::of(err::kFileNotOpen)); }

RecordPointer RecordFile::pointer() const {
    if (current_ == RecordFileEngine::kPendingPointer) current_ = engine_->settledPointer();
    return current_;
}

bool RecordFile::checkCurrent() { return checkOpen() && (pointer() > 0 || report(Status::of(err::kRecordNotFound))); }

bool RecordFile::checkKey(const KeyDefinition& key) {
    if (std::find(layout_.keys.begin(), layout_.keys.end(), &key) == layout_.keys.end())
        throw std::logic_error("key " + std::string(key.name) + " is not a key of " + fileName_);
    return checkOpen();
}

Asker askerNow(std::string& station) {
    station = stationName();
    return {station, settings().holdTimeMs.load()};
}

Asker RecordFile::asker() { return askerNow(station_); }

Outcome RecordFile::open() {
    engine_->close(stationName());  // opening again gives up what the last opening held
    position_ = {};
    current_ = 0;
    holdArmed_ = false;
    batchDepth_ = 0;
    followSetting();
    reportOnly(engine_->open(fileName_));
    return done();
}

void RecordFile::close() {
    engine_->close(stationName());
    storageWaitOver();
    position_ = {};
    holdArmed_ = false;
    batchDepth_ = 0;
    clearError();
}

Outcome RecordFile::build() {
    close();
    followSetting();
    settings().lastPercentShown = -1;
    reportOnly(engine_->rebuildKeys(fileName_));
    return done();
}

// A read with a hold armed keeps trying while another station's hold is in force; that hold
// ends at the latest when it has lasted the hold time. A hold let go at once is taken at once;
// past a moment the wait is one of the storage waits, which the session answers (a box, Esc).
Status RecordFile::readHeldOrNot(const std::function<Status(const Asker*)>& read) {
    if (!holdArmed_) return read(nullptr);
    holdArmed_ = false;
    const auto started = std::chrono::steady_clock::now();
    const auto deadline = started + std::chrono::seconds(holdWaitSeconds_);
    thread_local std::minstd_rand jitter(static_cast<unsigned>(getpid()));
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        const Asker who = asker();
        Status status = read(&who);
        if (status.ok()) atStep("held");
        if (status.code != err::kRecordHeld) return status;
        const auto now = std::chrono::steady_clock::now();
        if (holdWaitSeconds_ != kKeepTrying && now >= deadline) return status;
        const auto sleep = pause + std::chrono::microseconds(jitter() % pause.count());
        pause = std::min(pause * 2, std::chrono::microseconds(10'000));
        if (now - started < kQuietWait) {
            // A wait can last the whole hold time: a request to end the program must not.
            if (platform::terminationRequested()) endProgram();
            std::this_thread::sleep_for(sleep);
        } else if (!waitForStorage({WaitCause::RecordHeld, fileName_, started}, -1, 0,
                                   static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(sleep).count()))) {
            return Status::of(err::kFileLocked);
        }
    }
}

Outcome RecordFile::get(const KeyDefinition& key) {
    if (!checkKey(key)) return done();
    const auto value = listedKeyValue(key, buffer());
    if (!value) {
        holdArmed_ = false;
        report(Status::of(err::kRecordNotFound));
        return done();
    }
    std::vector<unsigned char> found(layout_.size);
    int64_t pointer = 0;
    Status status =
        readHeldOrNot([&](const Asker* holder) { return engine_->find(key, *value, found, pointer, holder); });
    if (!report(status)) return done();
    std::copy(found.begin(), found.end(), buffer_);
    current_ = pointer;
    return done();
}

Outcome RecordFile::get(RecordPointer pointer) {
    if (!checkOpen()) return done();
    const Status status = readHeldOrNot([&](const Asker* holder) { return engine_->read(pointer, buffer(), holder); });
    if (report(status)) current_ = pointer;
    return done();
}

void RecordFile::place(const KeyDefinition* key, Bound forward, Bound backward) {
    if (key ? !checkKey(*key) : !checkOpen()) return;
    engine_->forgetReadAhead();
    position_ = {key, std::move(forward), std::move(backward)};
    clearError();
}

Outcome RecordFile::setToStart() {
    place(nullptr, Bound::everything(), Bound::nothing());
    return done();
}
Outcome RecordFile::setToStart(const KeyDefinition& key) {
    place(&key, Bound::everything(), Bound::nothing());
    return done();
}
Outcome RecordFile::setToEnd() {
    place(nullptr, Bound::nothing(), Bound::everything());
    return done();
}
Outcome RecordFile::setToEnd(const KeyDefinition& key) {
    place(&key, Bound::nothing(), Bound::everything());
    return done();
}

Outcome RecordFile::set(const KeyDefinition& key) {
    const KeyValue value = keyComponents(key, buffer());
    place(&key, Bound::at(value, INT64_MIN, true), Bound::at(value, INT64_MAX, true));
    return done();
}

Outcome RecordFile::setAt(const KeyDefinition& key, RecordPointer pointer) {
    if (!checkKey(key)) return done();
    engine_->forgetReadAhead();
    std::vector<unsigned char> record(layout_.size);
    Status status = engine_->read(pointer, record, nullptr);
    std::optional<KeyValue> value;
    if (status.ok() && !(value = listedKeyValue(key, record))) status = Status::of(err::kRecordNotFound);
    if (!report(status)) {
        position_ = {&key, Bound::nothing(), Bound::nothing()};
        return done();
    }
    position_ = {&key, Bound::at(*value, pointer, true), Bound::at(*value, pointer, true)};
    return done();
}

// In place: the bounds' values keep their room from step to step.
void RecordFile::placeAfterRead(const KeyDefinition* key, RecordPointer pointer,
                                std::span<const unsigned char> record) {
    for (Bound* bound : {&position_.forward, &position_.backward}) {
        bound->kind = Bound::Kind::At;
        bound->pointer = pointer;
        bound->inclusive = false;
    }
    if (key)
        keyComponentsInto(*key, record, position_.forward.value);
    else
        position_.forward.value.clear();
    position_.backward.value = position_.forward.value;
}

void RecordFile::step(Direction direction, bool intoBuffer) {
    if (!checkOpen()) return;
    const Bound& from = direction == Direction::Forward ? position_.forward : position_.backward;
    std::vector<unsigned char> passed;
    if (!intoBuffer) passed.resize(layout_.size);
    const std::span<unsigned char> out = intoBuffer ? buffer() : std::span<unsigned char>(passed);
    int64_t pointer = 0;
    // Records passed over by skip are not read, so an armed hold waits for the next real read.
    const Status status = intoBuffer && holdArmed_ ? readHeldOrNot([&](const Asker* holder) {
        return engine_->seek(position_.key, direction, from, out, pointer, holder);
    })
                                                   : engine_->walk(position_.key, direction, from, out, pointer);
    if (!report(status)) return;
    placeAfterRead(position_.key, pointer, out);
    if (intoBuffer) current_ = pointer;
}

void RecordFile::expect(int records) {
    if (isOpen() && records > 0) engine_->expectWalk(static_cast<size_t>(records));
}

Outcome RecordFile::next() {
    step(Direction::Forward, true);
    return done();
}
Outcome RecordFile::previous() {
    step(Direction::Backward, true);
    return done();
}

Outcome RecordFile::skip(int count) {
    clearError();
    const Direction direction = count < 0 ? Direction::Backward : Direction::Forward;
    for (int i = std::abs(count); i > 0 && errorCode() == err::kNone; --i) step(direction, false);
    return done();
}

bool RecordFile::eof() { return !hasNeighbour(Direction::Forward); }
bool RecordFile::bof() { return !hasNeighbour(Direction::Backward); }

bool RecordFile::hasNeighbour(Direction direction) {
    if (!isOpen()) return false;
    std::vector<unsigned char> record(layout_.size);
    int64_t pointer = 0;
    const Bound& from = direction == Direction::Forward ? position_.forward : position_.backward;
    const bool found = engine_->walk(position_.key, direction, from, record, pointer).ok();
    storageWaitOver();
    throwKept();
    return found;
}

Outcome RecordFile::scanKey(const KeyDefinition& key, const std::function<void()>& visit) {
    if (!checkKey(key)) return done();
    std::vector<unsigned char> scratch(layout_.size);
    report(engine_->scanKey(key, scratch, [&](const KeyValue& value) {
        putKeyComponents(key, value, buffer());
        visit();
    }));
    return done();
}

Outcome RecordFile::add() {
    if (!checkOpen()) return done();
    atStep("add");
    int64_t pointer = 0;
    if (report(engine_->insert(buffer(), pointer))) current_ = pointer;
    return done();
}

Outcome RecordFile::rewrite() {
    if (!checkCurrent()) return done();
    atStep("rewrite");
    report(engine_->update(current_, buffer(), asker()));
    return done();
}

Outcome RecordFile::remove() {
    if (!checkCurrent()) return done();
    atStep("remove");
    report(engine_->erase(current_, asker()));
    return done();
}

Outcome RecordFile::empty() {
    if (!checkOpen()) return done();
    atStep("empty");
    if (report(engine_->eraseAll(asker()))) {
        position_ = {};
        current_ = 0;
    }
    return done();
}

namespace {
// The engine's own entries (kind, size, keys) have no topic and are never the program's to write.
void requireTopic(std::string_view name) {
    if (name.find('/') == std::string_view::npos || name.front() == '/')
        throw std::logic_error("a meta entry of the program is named \"topic/...\": " + std::string(name));
}
}  // namespace

Outcome RecordFile::metaEntries(std::string_view prefix, std::vector<MetaEntry>& entries) {
    entries.clear();
    if (!checkOpen()) return done();
    report(engine_->metaEntries(prefix, entries));
    return done();
}

Outcome RecordFile::setMeta(std::string_view name, std::string_view value) {
    requireTopic(name);
    if (!checkOpen()) return done();
    atStep("meta");
    report(engine_->setMeta(name, value));
    return done();
}

Outcome RecordFile::eraseMeta(std::string_view name) {
    requireTopic(name);
    if (!checkOpen()) return done();
    atStep("meta");
    report(engine_->eraseMeta(name));
    return done();
}

Outcome RecordFile::hold(int waitSeconds) {
    if (!checkOpen()) return done();
    engine_->forgetReadAhead();
    holdArmed_ = true;
    holdWaitSeconds_ = waitSeconds;
    clearError();
    return done();
}

Outcome RecordFile::release() {
    holdArmed_ = false;
    if (!checkOpen()) return done();
    report(engine_->release(stationName()));
    return done();
}

std::string RecordFile::note(std::string_view name) {
    std::string value;
    if (checkOpen()) report(engine_->note(name, value));
    return value;
}

Outcome RecordFile::keepNote(std::string_view name, const std::string& value) {
    if (checkOpen()) report(engine_->keepNote(name, value));
    return done();
}

Outcome RecordFile::beginBatch(Answers answers) {
    if (!checkOpen()) return done();
    if (batchDepth_ > 0) {
        ++batchDepth_;
        clearError();
        return done();
    }
    if (report(engine_->beginBatch(answers == Answers::AtTheEnd))) batchDepth_ = 1;
    return done();
}

Outcome RecordFile::endBatch() {
    if (!checkOpen()) return done();
    if (batchDepth_ != 1) {
        batchDepth_ = std::max(batchDepth_ - 1, 0);
        clearError();
        return done();
    }
    batchDepth_ = 0;
    atStep("commit");
    reportOnly(engine_->endBatch());
    return done();
}

void RecordFile::cancelBatch() {
    if (!checkOpen()) return;
    batchDepth_ = 0;
    reportQuietly(engine_->cancelBatch());  // it runs as transactions unwind: it never throws
}

}  // namespace vandara::rt
