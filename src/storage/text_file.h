// Text files: open, create, read lines in order, append a line, close. Every operation leaves the
// error code and text of the runtime services (0 and an empty text on success).
//
//     rt::TextFile bulletin;
//     if (!bulletin.create("newcal.asc")) return;     // rt::errorText() says why
//     bulletin.appendLine("*** title ***");           // the line, then CR LF
//     bulletin.close();                               // the new file replaces the old one here
//
// A created file is written beside the old one and takes its place only when it is closed with
// every write done, so a full disk or a failed write leaves the old file as it was; its lines are
// gathered and written in large pieces, so a failed write may only show at close. Appending to an
// opened file writes each line at once, whole: a line that cannot be written completely is taken
// back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vandara::rt {

// The whole of a small text file, opened for reading only. Nothing, with the error, when it is
// missing or cannot be read, is not a regular file (NOT A REGULAR FILE: a device, a FIFO, a
// directory) or holds more than `limit` bytes (FILE TOO LARGE).
std::optional<std::string> readSmallFile(const std::string& path, size_t limit);

class TextFile {
public:
    // Errors (errors.h): FILE NOT FOUND, TOO MANY OPEN FILES, ACCESS DENIED, FILE NOT OPEN,
    // DISK FULL, and DISK I/O ERROR with the system's reason.

    TextFile() = default;
    // Closes the file. A created file that is destroyed by an exception unwinding (a pass of
    // control) is abandoned instead, so a half-written file never replaces the old one.
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    // Opens an existing file: lines are read from the first; lines are appended at the end. A file
    // that may only be read opens for reading, and appending to it gives ACCESS DENIED.
    bool open(const std::string& path);

    // Starts a new, empty file in place of any file of that name (see above). A symbolic link at
    // the name is followed only when it is this program's user's or root's; another user's gives
    // LINK OF ANOTHER USER NOT FOLLOWED (platform/output_file.h).
    bool create(const std::string& path);

    // The next line without its line end (LF or CR LF; a last line without one counts too, and
    // loses a CR it ends in).
    // Gives nothing at the end of the file, with eof() true and no error, or on a read error.
    std::optional<std::string> readLine();
    bool eof() const { return eof_; }

    // Writes the line followed by CR LF.
    bool appendLine(std::string_view line);

    // Closes the file; for a created file this is when it takes the place of the old one.
    // False, with the error, when the file could not be completed (the old one then stays).
    bool close();

    bool isOpen() const { return fd_ >= 0; }

    // Closes the file; a created file is thrown away and the old one stays as it was.
    void abandon();

private:
    bool fail(int errnoValue);
    bool fillBuffer();
    bool writeGathered();

    int fd_ = -1;
    bool created_ = false;
    bool writable_ = false;
    bool failed_ = false;  // a write to a created file failed: it will not replace the old one
    int failedCode_ = 0;
    std::string failedText_;
    std::string target_;     // the created file's final name
    std::string temporary_;  // where it is written meanwhile
    int64_t readOffset_ = 0;
    std::string buffer_;    // bytes read ahead
    std::string gathered_;  // a created file's lines not yet written
    bool eof_ = false;
    int unwinding_ = 0;  // exceptions in flight when the file was opened
};

}  // namespace vandara::rt
