// Runs the real vandara binary (or another program) in a data directory, headless, and collects
// what it wrote.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vandara::test {

struct ProgramRun {
    int status = -1;       // exit status, or 128 + the signal that ended it
    std::string out;       // standard output
    std::string err;       // standard error
    bool timedOut = false;  // killed after the time-out
};

struct ProgramOptions {
    std::vector<std::pair<std::string, std::string>> environment;  // added to the parent's
    std::chrono::milliseconds timeout = std::chrono::seconds(60);
    // Run as the ordinary user (support/ordinary_user.h), so file permissions apply even to root;
    // the directory must be one they can reach.
    bool unprivileged = false;
    // When set: SIGTERM once this holds, asked again and again with the program's process id.
    std::function<bool(pid_t)> terminateWhen;
    std::string program;  // another program than vandara, looked for on PATH
    long fileSizeLimit = 0;  // when not 0: no file may grow past so many bytes, as on a full disk
};

ProgramRun runProgram(const std::filesystem::path& dir, const std::vector<std::string>& arguments,
                      const ProgramOptions& options = {});

// All the bytes of a file the program wrote (none when it is not there).
std::string fileContents(const std::filesystem::path& path);

// The program a test started has the file open now: itself, past its exec, not the copy of a
// descriptor of the test's own that the fork handed it.
bool hasOpen(pid_t pid, const std::filesystem::path& file);

// The lines of a DOOR.SYS, written with CR LF line ends.
void writeDoorSys(const std::filesystem::path& dir, const std::vector<std::string>& lines);

// A drop file as a BBS writes it: its lines, each ended by `lineEnd`, the last one too unless not
// `finalEnd`. Makes the directories on the way.
void writeDropFile(const std::filesystem::path& file, const std::vector<std::string>& lines,
                   std::string_view lineEnd = "\r\n", bool finalEnd = true);

// A DOOR32.SYS for a caller named JOHN SMITH on the comm type and handle given, node 1, 30 minutes.
std::vector<std::string> typicalDoor32Sys(int commType, int handle);

// A drop file as a BBS writes it for a caller on COM2 at 38400, 8 data bits, 1 stop bit, 30 minutes.
std::vector<std::string> typicalDoorSys();

}  // namespace vandara::test
