// One error state for the whole program, as the procedures test it after each operation.
#include "control/errors.h"

#include <cerrno>

namespace vandara::rt {

namespace {
int lastCode = 0;
std::string& lastText() {
    static std::string text;
    return text;
}
std::string& lastFile() {
    static std::string file;
    return file;
}
}  // namespace

int errorCode() { return lastCode; }
const std::string& errorText() { return lastText(); }

int systemErrorCode(int errnoValue) {
    switch (errnoValue) {
        case ENOENT:
        case ENOTDIR: return err::kFileNotFound;
        case EACCES:
        case EPERM: return err::kAccessDenied;
        case EROFS: return err::kFileReadOnly;
        case EEXIST: return err::kFileExists;
        case EMFILE:
        case ENFILE: return err::kTooManyOpenFiles;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return err::kDiskFull;  // past a file-size limit: no room, as a full disk
        default: return err::kIoError;
    }
}

std::string standardErrorText(int code) {
    switch (code) {
        case err::kNone: return "";
        case err::kFileNotFound: return "FILE NOT FOUND";
        case err::kEntryNotFound: return "ENTRY NOT FOUND";
        case err::kRecordNotAvailable: return "RECORD NOT AVAILABLE";
        case err::kRecordNotFound: return "RECORD NOT FOUND";
        case err::kDuplicateKey: return "CREATES DUPLICATE KEY";
        case err::kRecordHeld: return "RECORD IS ALREADY HELD";
        case err::kKeyFileMustBeRebuilt: return "KEY FILE MUST BE REBUILT";
        case err::kTooManyOpenFiles: return "TOO MANY OPEN FILES";
        case err::kAccessDenied: return "ACCESS DENIED";
        case err::kFileNotOpen: return "FILE NOT OPEN";
        case err::kFileLocked: return "FILE LOCKED BY ANOTHER STATION";
        case err::kFileReadOnly: return "FILE OPENED READ-ONLY";
        case err::kNotOurFile: return "NOT A VANDARA DATA FILE";
        case err::kFileDamaged: return "DATA FILE IS DAMAGED";
        case err::kDiskFull: return "DISK FULL";
        case err::kIoError: return "DISK I/O ERROR";
        case err::kOutOfMemory: return "OUT OF MEMORY";
        case err::kFileExists: return "FILE ALREADY EXISTS";
        case err::kNotRegularFile: return "NOT A REGULAR FILE";
        case err::kFileTooLarge: return "FILE TOO LARGE";
        case err::kDatabaseUnreachable: return "DATABASE NOT REACHABLE";
        case err::kLinkRefused: return "LINK OF ANOTHER USER NOT FOLLOWED";
        case err::kTransactionLost: return "DATABASE CONNECTION LOST AND REOPENED";
        case err::kTransactionTimedOut: return "TIMED OUT - NOT SAVED";
        default: return "ERROR " + std::to_string(code);
    }
}

void setError(int code) { setError(code, standardErrorText(code)); }

void setError(int code, std::string text) {
    lastCode = code;
    lastText() = std::move(text);
    lastFile().clear();
}

const std::string& errorFile() { return lastFile(); }
void setErrorFile(std::string file) { lastFile() = std::move(file); }

void clearError() { setError(err::kNone, {}); }

}  // namespace vandara::rt
