// The installer's work: five new files, one record, and the session log beside them.
#include "data/install.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

#include "control/errors.h"
#include "data/board.h"
#include "data/files.h"
#include "platform/event_log.h"
#include "platform/file_group.h"
#include "storage/record_file.h"
#include "storage/record_store.h"
#include "storage/sqlite_engine.h"
#include "values/strings.h"

namespace vandara {

ControlRecord deliveredControlRecord() {
    ControlRecord record{};
    // Callers without colour see only blink and reverse video, which a black foreground gives: the
    // selected field (value 10) and the scroll selector bar (13) are black on light grey, and
    // every other foreground, the main screen's (0) among them, is not black. The blinking half
    // follows the same choices.
    static constexpr Byte basic[32] = {8,  1,  2,  3,  7,  7,  7,  3,  8,  1,  0,  11, 12, 0,  8,  15,
                                       24, 17, 18, 19, 20, 21, 22, 23, 24, 25, 16, 27, 28, 16, 30, 31};
    for (Byte i = 0; i < 32; ++i) {
        record.s32AnsiColors[i] = i;
        record.s32BasicColors[i] = basic[i];
    }
    record.ilNextItemID = 0;
    return record;
}

namespace {
// The empty session log, unless there is one (a sysop's, kept): `made` tells whether it was made.
std::optional<std::string> makeLog(const std::filesystem::path& path, bool& made) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0664);
    made = fd >= 0;
    if (made || errno == EEXIST) {
        if (made) ::close(fd);
        return std::nullopt;
    }
    return "cannot create " + path.string() + ": " + std::strerror(errno);
}

// The control record, and the board's identity beside it.
std::optional<std::string> writeControlRecord(const std::filesystem::path& path, const std::string& database = {}) {
    ControlRecord record = deliveredControlRecord();
    rt::RecordFile control(controlLayout, path.string(), &record, rt::makeEngine(controlLayout, database));
    const bool written = control.open() && control.add() && control.keepNote(kBoardNote, newBoardIdentity());
    const std::string error = written ? std::string() : rt::errorText();
    const bool first = control.pointer() == 1;
    control.close();
    if (!error.empty()) return "cannot write the control record to " + path.string() + ": " + error;
    if (!first) return "the control record of " + path.string() + " is not record 1";
    return std::nullopt;
}
}  // namespace

std::optional<std::string> installDataFiles(const std::filesystem::path& dir) {
    std::error_code error;
    if (std::filesystem::exists(dir, error) && !std::filesystem::is_directory(dir, error))
        return dir.string() + " is not a directory";
    std::filesystem::create_directories(dir, error);
    if (error) return "cannot create " + dir.string() + ": " + error.message();

    for (const files::DataFile& entry : files::openingOrder()) {
        const auto path = dir / entry.file.fileName();
        if (std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found)
            return path.string() + " already exists; nothing was changed";
    }

    std::vector<std::filesystem::path> made;
    auto undo = [&](std::string message) {
        for (const auto& path : made)
            for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix, error);
        return message;
    };
    for (const files::DataFile& entry : files::openingOrder()) {
        const auto path = dir / entry.file.fileName();
        const rt::Outcome created = rt::createRecordFile(entry.file.layout(), path.string(), "");
        if (created.code() == rt::err::kFileExists) return undo(path.string() + " already exists; nothing was changed");
        if (!created) return undo("cannot create " + path.string() + ": " + rt::errorText());
        made.push_back(path);
    }
    if (auto failure = writeControlRecord(dir / files::CONTROL.fileName())) return undo(*failure);
    const auto log = dir / platform::kLogFileName;
    bool logMade = false;
    if (auto failure = makeLog(log, logMade)) return undo(*failure);
    if (logMade) made.push_back(log);
    for (const auto& path : made)
        if (auto failure = platform::shareWithDirectoryGroup(path)) return undo(*failure);
    return std::nullopt;
}

namespace {
// The table a file becomes, for messages: "ITEMS.DAT" is items.
std::string tableOf(const rt::RecordFile& file) {
    return rt::lower(file.fileName().substr(0, file.fileName().find('.')));
}

// The file made anew in the database; a message when it cannot be.
std::optional<std::string> createTable(const rt::RecordFile& file, const std::string& database) {
    const rt::Outcome created = rt::createRecordFile(file.layout(), file.fileName(), database);
    if (created.code() == rt::err::kFileExists)
        return "the table " + tableOf(file) + " already exists in the database; nothing was changed";
    if (!created) return "cannot create the table " + tableOf(file) + ": " + rt::errorText();
    return std::nullopt;
}

std::optional<std::string> unreachable(const rt::Status& status) {
    return "cannot use the database: " + status.text + " (the log tells why)";
}

// Every record of the source into the new target, under its record number, and the program's
// entries of its meta table.
std::optional<std::string> copyRecords(rt::RecordFileEngine& source, rt::RecordFileEngine& target, size_t size,
                                       const std::string& name,
                                       const std::function<void(const std::string&)>& progress) {
    int64_t last = 0;
    rt::Status status = source.lastRecordNumber(last);
    if (status.ok()) status = target.beginRestore();
    std::vector<unsigned char> record(size);
    int64_t count = 0;
    rt::Bound from = rt::Bound::everything();
    while (status.ok()) {
        int64_t pointer = 0;
        status = source.walk(nullptr, rt::Direction::Forward, from, record, pointer);
        if (status.code == rt::err::kRecordNotAvailable) {
            status = {};
            break;
        }
        if (status.ok()) status = target.restore(pointer, record);
        from = rt::Bound::at({}, pointer, false);
        if (status.ok() && ++count % 10000 == 0)
            progress("copying " + name + ": " + std::to_string(count) + " records");
    }
    if (!status.ok()) {
        target.endRestore(last);
        return "cannot copy " + name + ": " + status.text;
    }
    if (status = target.endRestore(last); !status.ok()) return "cannot copy " + name + ": " + status.text;
    // The program's own entries beside the records (the events an import keeps track of).
    std::vector<rt::MetaEntry> entries;
    status = source.metaEntries("", entries);
    for (const rt::MetaEntry& entry : entries)
        if (status.ok()) status = target.setMeta(entry.name, entry.value);
    if (!status.ok()) return "cannot copy " + name + ": " + status.text;
    progress("copied " + name + ": " + std::to_string(count) + " records");
    return std::nullopt;
}
}  // namespace

std::optional<std::string> installDatabase(const std::string& database) {
    rt::DatabaseTransaction transaction(database);
    if (!transaction.begun().ok()) return unreachable(transaction.begun());
    for (const files::DataFile& entry : files::openingOrder())
        if (auto failure = createTable(entry.file, database)) return failure;
    if (auto failure = writeControlRecord(files::CONTROL.fileName(), database)) return failure;
    if (const rt::Status status = transaction.commit(); !status.ok()) return "cannot create the tables: " + status.text;
    return std::nullopt;
}

// The source files stay locked for writing from their check to the end of the copy, so that no
// node writes what the copy would miss; files a node is writing, or whose records a node holds,
// are refused.
std::optional<std::string> copyDataFiles(const std::filesystem::path& dir, const std::string& database,
                                         const std::function<void(const std::string&)>& progress) {
    rt::DatabaseTransaction transaction(database);
    if (!transaction.begun().ok()) return unreachable(transaction.begun());
    std::vector<std::unique_ptr<rt::RecordFileEngine>> sources;
    const auto release = [&] {
        for (const auto& source : sources) {
            source->cancelBatch();
            source->close(rt::stationName());
        }
    };
    const auto refuse = [&](const std::string& why) {
        release();
        return std::optional<std::string>(why);
    };
    const std::string stop = ": stop every node before a copy; nothing was changed";
    for (const files::DataFile& entry : files::openingOrder()) {
        const rt::RecordLayout& layout = entry.file.layout();
        const std::string path = (dir / entry.file.fileName()).string();
        sources.push_back(rt::makeSqliteEngine(layout));
        rt::RecordFileEngine& source = *sources.back();
        rt::Status status = source.open(path);
        if (status.code == rt::err::kKeyFileMustBeRebuilt)
            return refuse(path + " - " + status.text + " (the door rebuilds it when it next starts there)");
        if (!status.ok() && status.code != rt::err::kFileReadOnly) return refuse(path + " - " + status.text);
        bool held = false;
        std::string station;
        if (status = source.heldByOthers(rt::askerNow(station), held); !status.ok())
            return refuse(path + " - " + status.text);
        if (held) return refuse((path + " - a node holds one of its records").append(stop));
        if (status = source.beginBatch(false); status.code == rt::err::kFileLocked)
            return refuse((path + " - a node is writing it").append(stop));
        if (!status.ok() && status.code != rt::err::kFileReadOnly) return refuse(path + " - " + status.text);
        if (auto failure = createTable(entry.file, database)) return refuse(*failure);
        const auto target = rt::makeEngine(layout, database);
        status = target->open(entry.file.fileName());
        if (!status.ok()) return refuse("cannot open the new table " + tableOf(entry.file) + ": " + status.text);
        auto failure = copyRecords(source, *target, layout.size, entry.file.fileName(), progress);
        // The board moves with its identity; one set up before there were identities gets one.
        if (!failure && &entry.file == &files::CONTROL) {
            std::string identity;
            source.note(kBoardNote, identity);
            status = target->keepNote(kBoardNote, identity.empty() ? newBoardIdentity() : identity);
            if (!status.ok()) failure = "cannot copy the board's identity: " + status.text;
        }
        target->close(rt::stationName());
        if (failure) return refuse(*failure);
    }
    const rt::Status committed = transaction.commit();
    release();
    if (!committed.ok()) return "cannot copy the files: " + committed.text;
    return std::nullopt;
}

}  // namespace vandara
