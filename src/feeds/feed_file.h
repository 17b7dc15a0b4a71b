// A calendar file written like the bulletins: beside the old file, which it replaces only once it
// is complete. The text is gathered and handed to the file in large pieces; a file that cannot be
// written is told on the console by name, the run ends with status 1, and the log keeps both.
#pragma once

#include <string>

#include "storage/text_file.h"

namespace vandara::sysop {

class FeedFile {
public:
    // `procedure` heads the messages: "ICAL - vandara.ics - DISK FULL".
    FeedFile(std::string procedure, std::string name);

    // Starts the file; false (told) when it cannot be created.
    bool create();
    // Lines are appended here, each ended by CR LF.
    std::string& text() { return text_; }
    // Hands the text on once there is a good piece of it; false (told) when a write failed.
    bool pace() { return text_.size() < kPiece || flush(); }
    // Writes the rest and puts the file in place of the old one; false (told) when it could not.
    bool close();
    // Tells of a failure that is not the file's (a data file that could not be read); the old
    // file stays.
    void fail(const std::string& reason);

private:
    static constexpr size_t kPiece = size_t{64} * 1024;

    bool flush();
    bool report();

    std::string procedure_, name_;
    std::string text_;
    rt::TextFile file_;
    bool failed_ = false;
};

}  // namespace vandara::sysop
