// The log file is opened for each line with O_APPEND, so every node's write lands at the end as
// one piece, and a log moved away by the sysop is started afresh.
#include "platform/event_log.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/clock.h"
#include "platform/output_file.h"
#include "platform/settings.h"

namespace vandara::platform {

namespace {
int logNode = 0;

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

void setLogNode(int node) { logNode = node; }

void logEvent(std::string_view text) {
    const std::string target = setting("VANDARA_LOG", "VANDARA.LOG");
    if (target == "none" || target.empty()) return;
    std::string line = timestamp() + " node " + std::to_string(logNode) + " pid " + std::to_string(getpid()) + ": ";
    for (char c : text) line += (static_cast<unsigned char>(c) < 32 || c == 127) ? ' ' : c;
    line += '\n';
    const bool toStderr = target == "stderr";
    std::string refused;
    const int fd = toStderr ? STDERR_FILENO : openToAppend(target, 0664, refused);
    if (fd < 0) {
        if (!refused.empty()) tellRefusalAtEnd(target, refused);
        return;
    }
    [[maybe_unused]] const ssize_t n = ::write(fd, line.data(), line.size());
    if (!toStderr) ::close(fd);
}

}  // namespace vandara::platform
