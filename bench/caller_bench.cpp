// The real door on a pty, as a caller meets it: how long a newly signed-on caller waits until their
// screen is in step with the local one (the line passes bytes as fast as the pty takes them), what
// a session that waits for the caller costs the machine, and how soon a key's echo leaves the port;
// and a caller on a UTF-8 terminal: their keys' echo, and the bytes of a full month screen beside
// those of a PC-font terminal; and how soon a key acts after a paste far bigger than any field. The
// local console draws on a second pty, as it would on the sysop's terminal.
// Run by hand: build-bench/bench/caller_bench [seconds of waiting, default 10].
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "data/install.h"
#include "platform/host_line.h"
#include "support/door_process.h"
#include "support/program_run.h"
#include "support/temp_directory.h"

using namespace vandara;
using namespace vandara::test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kMirroredRows = 23;
constexpr int kSessions = 5;

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// CPU time of the whole process, every thread, in nanoseconds as the scheduler counts it.
double cpuSeconds(pid_t pid) {
    double total = 0;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks)) {
        std::ifstream schedstat(task.path() / "schedstat");
        unsigned long long onCpu = 0;
        if (schedstat >> onCpu) total += static_cast<double>(onCpu) / 1e9;
    }
    return total;
}

void fail(const char* what) {
    std::fprintf(stderr, "caller_bench: %s\n", what);
    std::exit(1);
}

// Sends the answer once the caller has been asked (the prompt's last bytes have come).
void answer(DoorProcess& door, std::string_view promptEnd, std::string_view keys) {
    if (!door.waitFor([&] { return door.caller().sinceMark().ends_with(promptEnd); })) fail("the sign-on stopped");
    door.caller().setMark();
    door.caller().send(keys);
}

bool inStep(DoorProcess& door) {
    const auto local = shownCells(door.console().screen());
    return door.console().screen().rowText(0).find("Welcome To The Vandara!") != std::string::npos &&
           firstDifferentRow(local, shownCells(door.caller().screen()), kMirroredRows) < 0;
}

// From the Enter that ends the caller's last answer of the sign-on (once its echo has come) to the
// caller's screen showing the local one.
double timeToStep(DoorProcess& door, std::string_view echo) {
    if (!door.waitFor([&] { return door.caller().sinceMark() == echo; })) fail("no echo of the last answer");
    const auto sent = Clock::now();
    door.caller().send("\r");
    if (!door.waitFor([&] { return inStep(door); }, 10s)) fail("the caller's screen never came in step");
    return milliseconds(Clock::now() - sent);
}

bool callerShows(DoorProcess& door, std::string_view text) {
    for (int row = 0; row < door.caller().screen().rows(); ++row)
        if (door.caller().screen().rowText(row).find(text) != std::string::npos) return true;
    return false;
}

void waitForText(DoorProcess& door, std::string_view text) {
    if (!door.waitFor([&] { return callerShows(door, text); })) fail("an expected screen did not come");
}

// Esc in the month view and yes to leaving.
void leave(DoorProcess& door) {
    door.caller().send("\x1b");
    waitForText(door, "Are you sure you want to exit?");
    door.caller().send("y");
    if (!door.waitForExit(15s)) fail("the door did not end");
}

// From a key the caller sends to the first byte of its echo leaving the port, each key typed once
// the line is quiet: letters into the description of a new item, then backspaces over them.
std::vector<double> keyToEcho(DoorProcess& door) {
    door.caller().send("\r");  // today, an empty day, offers a new item
    waitForText(door, "wish to add a new item? y/n");
    door.caller().send("y");
    waitForText(door, "Update Calendar Item");
    door.caller().send("\x1b[A\x1b[A");  // round to the description
    std::vector<double> times;
    for (int round = 0; round < 2; ++round) {
        std::string keys;
        for (int i = 0; i < 50; ++i) keys += static_cast<char>('a' + i % 26);
        keys += std::string(50, '\b');
        for (const char key : keys) {
            door.settle(30ms);
            door.caller().setMark();
            const auto sent = Clock::now();
            door.caller().send(std::string_view(&key, 1));
            if (!door.waitFor([&] { return !door.caller().sinceMark().empty(); }, 5s)) fail("a key was not echoed");
            times.push_back(milliseconds(Clock::now() - sent));
        }
    }
    door.caller().send("\x1bOp");  // F10: the form is left without a save
    waitForText(door, "Calendar of Events for");
    return times;
}

// The bytes of a full redraw of the month view (Ctrl-C asks for one), as they leave the port.
size_t bytesOfAFullMonthScreen(DoorProcess& door) {
    door.settle();
    door.caller().setMark();
    door.caller().send("\x03");
    if (!door.settle() || !inStep(door)) fail("the redraw did not come");
    return door.caller().sinceMark().size();
}

// 50,000 bytes pasted into the month view (digits and blanks, which it has no use for), then, once
// the door has read them and the caller has paused, a Right: from the Right sent to the first byte
// of the highlight's move leaving the port.
std::vector<double> keyAfterAHugePaste(DoorProcess& door) {
    std::string paste;
    while (paste.size() < 50000) paste += "0123456789 ";
    paste.resize(50000);
    std::vector<double> times;
    for (int round = 0; round < 5; ++round) {
        door.settle(30ms);
        door.caller().send(paste);
        if (!door.waitTaken()) fail("the door did not read the paste");
        std::this_thread::sleep_for(2 * platform::HostLine::kFloodPause);
        door.caller().setMark();
        const auto sent = Clock::now();
        door.caller().send("\x1b[C");
        if (!door.waitFor([&] { return !door.caller().sinceMark().empty(); }, 30s)) fail("the Right did nothing");
        times.push_back(milliseconds(Clock::now() - sent));
    }
    return times;
}

void printKeyToEcho(const char* caller, std::vector<double> echo) {
    std::sort(echo.begin(), echo.end());
    std::printf("key to echo, %s: median %.2f ms, 90%% within %.2f ms, slowest %.2f ms (%zu keys)\n", caller,
                median(echo), echo[echo.size() * 9 / 10], echo.back(), echo.size());
}

}  // namespace

int main(int argc, char** argv) {
    const double waitSeconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    TempDirectory dir;
    if (installDataFiles(dir.path())) fail("cannot set up the data files");
    writeDoorSys(dir.path(), typicalDoorSys());

    // A new caller: every test answered, then the calendar.
    std::vector<double> toStep;
    {
        DoorProcess door(dir.path());
        answer(door, "continue? y/n ", "y\r");
        answer(door, "line 5? y/n: ", "y\r");
        answer(door, "they are? y/n ", "y\r");
        answer(door, "characters.) ", "y\r");
        answer(door, "screen ?: ", "24\r");
        answer(door, "edge? y/n :", "y");
        toStep.push_back(timeToStep(door, "y"));

        door.settle();
        const double cpuBefore = cpuSeconds(door.pid());
        const auto start = Clock::now();
        door.waitFor([] { return false; }, std::chrono::milliseconds(static_cast<long>(waitSeconds * 1000)));
        const double cpu = cpuSeconds(door.pid()) - cpuBefore;
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("waiting caller session: %.1f ms CPU in %.1f s = %.2f%% of one core\n", cpu * 1000, wall,
                    100 * cpu / wall);

        printKeyToEcho("code page 437", keyToEcho(door));
        std::printf("full month screen, code page 437: %zu bytes\n", bytesOfAFullMonthScreen(door));
        std::vector<double> afterPaste = keyAfterAHugePaste(door);
        std::sort(afterPaste.begin(), afterPaste.end());
        std::printf("a Right after a 50,000-byte paste, to its move leaving the port: median %.1f ms, "
                    "slowest %.1f ms (%zu pastes)\n",
                    median(afterPaste), afterPaste.back(), afterPaste.size());
        leave(door);
    }

    // The same caller on a UTF-8 terminal, which the door finds out before the sign-on.
    {
        DoorOptions utf8;
        utf8.callerUtf8 = true;
        DoorProcess door(dir.path(), utf8);
        answer(door, "do this now? y/n: ", "n");
        timeToStep(door, "n");
        std::printf("full month screen, UTF-8: %zu bytes\n", bytesOfAFullMonthScreen(door));
        printKeyToEcho("UTF-8", keyToEcho(door));
        leave(door);
    }

    // Callers who signed on before and keep their settings.
    for (int i = 1; i < kSessions; ++i) {
        DoorProcess door(dir.path());
        answer(door, "do this now? y/n: ", "n");
        toStep.push_back(timeToStep(door, "n"));
        leave(door);
    }
    std::printf("screen in step after sign-on: median %.1f ms of %d sessions (%.1f to %.1f ms)\n", median(toStep),
                kSessions, *std::min_element(toStep.begin(), toStep.end()),
                *std::max_element(toStep.begin(), toStep.end()));
}
