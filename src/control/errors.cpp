// One error state for the session, as the procedures test it after each operation: a field of
// the context.
#include "control/errors.h"

#include <cerrno>

#include "control/context.h"

namespace vandara::rt {

// Keeps the last error's code, text and file name together in the context, so a context reset
// clears them with the rest of the session. Both the short setError and clearError end in the
// two-argument setError, the one place that writes code and text. That function also empties the
// file name, so setErrorFile has to come after it. The two translation functions touch no state:
// one turns an errno value into a code, the other a code into its text.
int errorCode() { return context().errors.code; }
std::string errorText() { return context().errors.text; }

// Several errno values share a code: ENOTDIR, where a part of the path is not a directory, gives 2
// just as a missing file does.
int systemErrorCode(int errnoValue) {
    switch (errnoValue) {
        case ENOENT:
        case ENOTDIR: return err::kFileNotFound;
        case EACCES:
        case EPERM: return err::kAccessDenied;
        case EROFS: return err::kFileReadOnly;
        case EEXIST: return err::kFileExists;
        case EMFILE:
        // EMFILE is the limit of this process, ENFILE that of the whole system.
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
        // A code without a text of its own still gives a readable message: 12 becomes "ERROR 12".
        default: return "ERROR " + std::to_string(code);
    }
}

void setError(int code) { setError(code, standardErrorText(code)); }

void setError(int code, std::string text) {
    ErrorState& errors = context().errors;
    errors.code = code;
    errors.text = std::move(text);
    // Without this, an error that names no file would be reported with the file of an earlier one.
    errors.file.clear();
}

std::string errorFile() { return context().errors.file; }
void setErrorFile(std::string file) { context().errors.file = std::move(file); }

// Empties the file name too, since it takes the same path as an error.
void clearError() { setError(err::kNone, {}); }

}  // namespace vandara::rt
