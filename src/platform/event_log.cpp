// The log file is opened for each line with O_APPEND, so every node's write lands at the end as
// one piece, and a log moved away by the sysop (rotated) is started afresh by the next line.
#include "platform/event_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/console_output.h"
#include "platform/file_group.h"
#include "platform/log_line.h"
#include "platform/output_file.h"
#include "platform/settings.h"

namespace vandara::platform {

namespace {
LogPlace place;         // the process id is taken at each line: a forked child is another process
std::string problem;    // why the last line could not be written
bool reported = false;  // the trouble has been told on standard error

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

// Opened for each line, under the output files' rule for links (output_file.h; -1 with `refused`
// naming a link not followed). A log that is not there yet is made as vandara-setup makes it beside
// the data files: with the directory's group and its write permission when the group may write
// the directory, so the next node, run as another user of the group, can go on writing it.
int openLog(const std::string& name, std::string& refused) {
    const OutputPath out = outputPath(name);
    if (!out.refused.empty()) {
        refused = out.refused;
        errno = EPERM;
        return -1;
    }
    // A link put at the name after the look is not followed either.
    constexpr int kAppend = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW;
    const int fd = ::open(out.path.c_str(), kAppend);
    if (fd >= 0 || errno != ENOENT) return fd;
    const int made = ::open(out.path.c_str(), kAppend | O_CREAT | O_EXCL, 0664);
    if (made < 0 && errno == EEXIST) return ::open(out.path.c_str(), kAppend);  // another node's, made meanwhile
    if (made >= 0) shareWithDirectoryGroup(out.path);
    return made;
}

// The first line that cannot be written is told on standard error; the rest are passed over, and
// a fatal error tells it again with its message.
void noteProblem(const std::string& path, int error) {
    problem = writeObstacle(path, false);
    if (problem.empty()) problem = "the session log " + path + " cannot be written: " + std::strerror(error);
    if (reported) return;
    reported = true;
    writeSysopNote("vandara: " + problem + "\n");
}
}  // namespace

void setLogNode(int node) { place.node = node; }

void setLogDropFile(std::string_view path) { place.dropFile = path; }

void logEvent(std::string_view text) {
    const std::string target = setting("VANDARA_LOG", kLogFileName);
    if (target == "none" || target.empty()) return;
    LogPlace here = place;
    here.pid = getpid();
    const std::string line = logLine(timestamp(), here, text);
    if (target == "stderr") {
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
        return;
    }
    std::string refused;
    const int fd = openLog(target, refused);
    if (fd < 0) {
        if (!refused.empty())
            tellRefusalAtEnd(target, refused);
        else
            noteProblem(target, errno);
        return;
    }
    const ssize_t n = ::write(fd, line.data(), line.size());
    if (n == static_cast<ssize_t>(line.size()))
        problem.clear();
    else
        noteProblem(target, n < 0 ? errno : ENOSPC);
    ::close(fd);
}

const std::string& logProblem() { return problem; }

}  // namespace vandara::platform
