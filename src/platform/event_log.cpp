// The log file is opened for each line with O_APPEND, so every node's write lands at the end as
// one piece, and a log moved away by the sysop is started afresh.
#include "platform/event_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/clock.h"
#include "platform/log_line.h"
#include "platform/settings.h"

namespace vandara::platform {

namespace {
LogPlace place;  // the process id is taken at each line: a forked child is another process

// The clock's instant as YYYY-MM-DD HH:MM:SS.
std::string timestamp() {
    using namespace std::chrono;
    const int32_t t = clock().timeOfDay() - 1;
    const year_month_day date{sys_days{year{1800} / December / 28} + days{clock().today()}};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), t / 360000, t / 6000 % 60,
                  t / 100 % 60);
    return text;
}
}  // namespace

void setLogNode(int node) { place.node = node; }

void setLogDropFile(std::string_view path) { place.dropFile = path; }

void logEvent(std::string_view text) {
    const std::string target = setting("VANDARA_LOG", "VANDARA.LOG");
    if (target == "none" || target.empty()) return;
    LogPlace here = place;
    here.pid = getpid();
    const std::string line = logLine(timestamp(), here, text);
    const bool toStderr = target == "stderr";
    const int fd = toStderr ? STDERR_FILENO : ::open(target.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0664);
    if (fd < 0) return;
    [[maybe_unused]] const ssize_t n = ::write(fd, line.data(), line.size());
    if (!toStderr) ::close(fd);
}

}  // namespace vandara::platform
