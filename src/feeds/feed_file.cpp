// Calendar files through the bulletins' text files, in large pieces.
#include "feeds/feed_file.h"

#include "control/control.h"
#include "control/errors.h"
#include "platform/console_output.h"
#include "platform/event_log.h"

namespace vandara::sysop {

FeedFile::FeedFile(std::string procedure, std::string name)
    : procedure_(std::move(procedure)), name_(std::move(name)) {}

bool FeedFile::create() {
    failed_ = false;
    text_.clear();
    return file_.create(name_) || report();
}

bool FeedFile::flush() {
    if (text_.empty()) return true;
    // The text ends with a line's CR LF, which the file adds itself.
    const bool written = file_.appendLine(std::string_view(text_).substr(0, text_.size() - 2));
    text_.clear();
    return written || report();
}

bool FeedFile::close() {
    if (failed_) return false;
    if (!flush()) return false;
    if (!file_.close()) return report();
    platform::logEvent("wrote " + name_);
    return true;
}

void FeedFile::fail(const std::string& reason) {
    if (failed_) return;
    file_.abandon();
    failed_ = true;
    text_.clear();
    const std::string message = procedure_ + " - " + name_ + " - " + reason;
    platform::writeConsole(message + "\n\r");
    platform::logEvent(message);
    rt::setExitStatus(1);
}

bool FeedFile::report() {
    fail(rt::errorText());
    return false;
}

}  // namespace vandara::sysop
