// fork and exec of the real binary (or another program) with pipes for its output.
#include "support/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "support/ordinary_user.h"

namespace vandara::test {

ProgramRun runProgram(const std::filesystem::path& dir, const std::vector<std::string>& arguments,
                      const ProgramOptions& options) {
    std::string program = options.program.empty() ? VANDARA_BINARY : options.program;
    std::string leakOptions;
    if (options.unprivileged) {
        if (program.find('/') != std::string::npos) program = reachableFile(program);
        leakOptions = reachableLeakOptions();
    }
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        for (int fd : {out[0], out[1], err[0], err[1], null}) close(fd);
        setsid();  // no controlling terminal: the console stays headless
        if (chdir(dir.c_str()) != 0) _exit(126);
        setenv("VANDARA_CONSOLE", "headless", 1);
        unsetenv("VANDARA_LOG");  // the test's own: the program logs in its data directory unless told
        for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
        if (options.fileSizeLimit > 0) {
            signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
            const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (options.unprivileged) {
            if (!leakOptions.empty()) setenv("LSAN_OPTIONS", leakOptions.c_str(), 1);
            if (!becomeOrdinaryUser()) _exit(125);
        }
        std::vector<char*> argv{program.data()};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(program.c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    ProgramRun run;
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    bool terminated = false;
    while (open > 0) {
        if (options.terminateWhen && !terminated && options.terminateWhen(pid)) {
            kill(pid, SIGTERM);
            terminated = true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        const int wait = options.terminateWhen && !terminated ? 20 : static_cast<int>(left.count());
        if (poll(fds, 2, wait) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char chunk[4096];
            const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                sinks[i]->append(chunk, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (auto& fd : fds)
        if (fd.fd >= 0) close(fd.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

std::string fileContents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool hasOpen(pid_t pid, const std::filesystem::path& file) {
    std::error_code error;
    const std::filesystem::path wanted = std::filesystem::canonical(file, error);
    if (error) return false;
    const std::string proc = "/proc/" + std::to_string(pid);
    if (std::filesystem::read_symlink(proc + "/exe", error) == std::filesystem::read_symlink("/proc/self/exe", error))
        return false;  // not yet past the exec
    for (const auto& fd : std::filesystem::directory_iterator(proc + "/fd", error))
        if (std::filesystem::read_symlink(fd.path(), error) == wanted) return true;
    return false;
}

void writeDoorSys(const std::filesystem::path& dir, const std::vector<std::string>& lines) {
    writeDropFile(dir / "DOOR.SYS", lines);
}

void writeDropFile(const std::filesystem::path& file, const std::vector<std::string>& lines, std::string_view lineEnd,
                   bool finalEnd) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    for (size_t i = 0; i < lines.size(); ++i) {
        out << lines[i];
        if (finalEnd || i + 1 < lines.size()) out << lineEnd;
    }
}

std::vector<std::string> typicalDoor32Sys(int commType, int handle) {
    return {std::to_string(commType), std::to_string(handle), "38400", "Test BBS 1.0", "12", "JOHN SMITH",
            "JOHNNY", "100", "30", "1", "1"};
}

std::vector<std::string> typicalDoorSys() {
    return {"COM2:", "38400", "8",  "1",      "38400", "Y",  "Y",  "Y",  "Y", "JOHN SMITH",
            "SPRINGFIELD", "555-1212", "555-1212", "PASSWORD", "30", "12", "12/01/26", "1800",
            "30",          "Y",        "ABCD",     "1",         "20", "0",  "0",        "0"};
}

}  // namespace vandara::test
