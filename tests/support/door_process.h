// The real vandara binary as a BBS starts it for a caller: in a data directory, its COM port a pty
// whose master the test holds (the caller's line), and a second pty as its controlling terminal,
// on which the local console draws; or the caller on standard input and output, or on a socket.
// Both are read into libvterm screens.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/pty_terminal.h"

namespace vandara::test {

// How the caller's line reaches the door.
enum class CallerLine {
    ComSetting,   // a pty whose slave the setting `comPort` names
    Stdio,        // a pty as standard input and output and as the controlling terminal, as Linux
                  // BBSes run native doors (the door then has no console of its own)
    Socket,       // a TCP connection on 127.0.0.1 whose door end is inherited as `socketFd`
    ConnectBack,  // the door connects to a listener on 127.0.0.1; "{port}" in an argument is its port
};

struct DoorOptions {
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> environment;  // over the test's own
    std::vector<std::string> unset;        // variables of the test's environment the door does not get
    std::string comPort = "VANDARA_COM2";  // the setting that the drop file's port reads
    bool callerAutowrap = true;            // the caller's terminal wraps at column 80
    CallerLine callerLine = CallerLine::ComSetting;
    int socketFd = 5;                      // with CallerLine::Socket
    bool telnetCaller = false;             // the caller's screen takes the telnet commands out
    std::string program;                   // what runs instead of vandara, say a BBS's script
    int callerRows = 24;
    bool callerUtf8 = false;               // a UTF-8 terminal rather than a PC-font one
    bool callerAnswers = true;             // it answers where its cursor stands when asked
    std::string lineOptions;               // after the caller's pty in its setting: ",utf8"
};

class DoorProcess {
public:
    using Milliseconds = std::chrono::milliseconds;

    DoorProcess(const std::filesystem::path& dir, const DoorOptions& options = {});
    ~DoorProcess();  // kills the door if it still runs
    DoorProcess(const DoorProcess&) = delete;
    DoorProcess& operator=(const DoorProcess&) = delete;

    PtyTerminal& caller() { return *caller_; }   // the caller's terminal, 80 x 24 unless told
    PtyTerminal& console() { return console_; }  // 80 x 25, the sysop's terminal

    // Reads both terminals and the door's output until the condition holds; false after the
    // time-out.
    bool waitFor(const std::function<bool()>& condition, Milliseconds timeout = Milliseconds(10000));

    // Until neither terminal has received anything for `quiet`; false when they never go quiet.
    bool settle(Milliseconds quiet = Milliseconds(300), Milliseconds timeout = Milliseconds(10000));

    // Until the door has read from its side of the caller's pty all that was sent to it.
    bool waitTaken(Milliseconds timeout = Milliseconds(30000));

    // Until the condition holds while neither terminal has received anything for `quiet`, counted
    // from the call at the earliest: what the screens show once the door has done all it would
    // with what it was sent. A door held up for a moment (a loaded machine) goes quiet too, but
    // the condition does not hold then, so the wait goes on. False after the time-out.
    bool waitForSteady(const std::function<bool()>& condition, Milliseconds quiet = Milliseconds(300),
                       Milliseconds timeout = Milliseconds(30000));

    // The exit status (or 128 + the signal) once the door has ended; nothing after the time-out.
    std::optional<int> waitForExit(Milliseconds timeout = Milliseconds(10000));
    bool running();
    pid_t pid() const { return pid_; }
    // SIGTERM, as a BBS sends it to end a door.
    void terminate();

    const std::string& standardOutput() const { return out_; }
    const std::string& standardError() const { return err_; }

private:
    // Waits up to maxMs for anything to read, then reads it all. True when anything came from
    // either terminal.
    bool pump(int maxMs);
    void reap(int options);

    std::unique_ptr<PtyTerminal> caller_;
    PtyTerminal console_;
    pid_t pid_ = -1;
    std::optional<int> status_;
    int outFd_ = -1;
    int errFd_ = -1;
    std::string out_;
    std::string err_;
    std::chrono::steady_clock::time_point lastByte_ = std::chrono::steady_clock::now();
};

}  // namespace vandara::test
