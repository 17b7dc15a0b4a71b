// The installer's work: five new files, one record.
#include "data/install.h"

#include <system_error>
#include <vector>

#include "data/files.h"
#include "platform/file_group.h"
#include "runtime/errors.h"
#include "runtime/record_file.h"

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
std::optional<std::string> writeControlRecord(const std::filesystem::path& path) {
    ControlRecord record = deliveredControlRecord();
    rt::RecordFile control(controlLayout, path.string(), &record);
    control.open();
    if (rt::errorCode() == rt::err::kNone) control.add();
    const std::string error = rt::errorText();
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
        rt::createRecordFile(entry.file.layout(), path.string());
        if (rt::errorCode() == rt::err::kFileExists) return undo(path.string() + " already exists; nothing was changed");
        if (rt::errorCode() != rt::err::kNone) return undo("cannot create " + path.string() + ": " + rt::errorText());
        made.push_back(path);
    }
    if (auto failure = writeControlRecord(dir / files::CONTROL.fileName())) return undo(*failure);
    for (const auto& path : made)
        if (auto failure = platform::shareWithDirectoryGroup(path)) return undo(*failure);
    return std::nullopt;
}

}  // namespace vandara
