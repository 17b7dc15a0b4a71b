// The error code and text that every file, table and text-file operation leaves behind.
#pragma once

#include <string>

namespace vandara::rt {

namespace err {
constexpr int kNone = 0;
constexpr int kFileNotFound = 2;
constexpr int kEntryNotFound = 30;
constexpr int kRecordNotAvailable = 33;
constexpr int kRecordNotFound = 35;
constexpr int kDuplicateKey = 40;
constexpr int kRecordHeld = 43;
constexpr int kKeyFileMustBeRebuilt = 46;
// Codes of our own for what the record files meet on a real disk.
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kFileNotOpen = 37;
constexpr int kFileLocked = 32;
constexpr int kFileReadOnly = 75;
constexpr int kNotOurFile = 90;
constexpr int kFileDamaged = 91;
constexpr int kDiskFull = 92;
constexpr int kIoError = 93;
constexpr int kOutOfMemory = 8;
constexpr int kFileExists = 80;
constexpr int kNotRegularFile = 94;
constexpr int kFileTooLarge = 95;
constexpr int kDatabaseUnreachable = 96;  // the PostgreSQL server cannot be reached, or no longer
constexpr int kLinkRefused = 97;          // an output file's name is a link of another user (platform/output_file.h)
// The connection was lost inside a batch and is open again: nothing of the batch was kept, and it
// is to be done again.
constexpr int kTransactionLost = 98;
// The server ended the batch's transaction, which stood idle past the hold time (the node
// stalled): nothing of it was kept.
constexpr int kTransactionTimedOut = 99;
}  // namespace err

// What an operation came to: its error code, which the caller must look at (the text stays
// errorText()'s).
class [[nodiscard]] Outcome {
public:
    constexpr explicit Outcome(int code) : code_(code) {}
    constexpr bool ok() const { return code_ == err::kNone; }
    constexpr int code() const { return code_; }
    constexpr explicit operator bool() const { return ok(); }
    // Looked at and let pass: what the caller goes on to report is another failure, or this one
    // changes nothing there (say why at the call).
    constexpr void ignore() const {}

private:
    int code_;
};

int errorCode();
std::string errorText();  // a copy: the next operation changes the text

// The code for a system error (an errno value): kIoError for one that has no code of its own.
int systemErrorCode(int errnoValue);

// The standard text of a code ("FILE NOT FOUND" for 2, empty for 0).
std::string standardErrorText(int code);

void setError(int code);                    // with the standard text
void setError(int code, std::string text);  // with a text of the caller's
void clearError();                          // 0 and an empty text

// The data file the last error came from, when a record file set it ("ITEMS.DAT"); a batch on
// several files may report a failure of one at an operation on another.
std::string errorFile();
void setErrorFile(std::string file);

}  // namespace vandara::rt
