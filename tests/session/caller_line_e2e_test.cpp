// The caller's line on the real door, as callers and BBSes leave it: a caller who stops reading, a
// pty: line whose terminal program comes a while after the door, a connection closed behind
// megabytes of queued input, SIGINT with and without a local console.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <thread>

#include "caller_session_fixture.h"

namespace vandara::test {
namespace {

class TheCallersLine : public CallerSession {
protected:
    DoorOptions logged(DoorOptions options = {}) const {
        options.environment.emplace_back("VANDARA_LOG", (dir.path() / "VANDARA.LOG").string());
        return options;
    }
};

// The caller's terminal program takes nothing more while the door has screens to send: a minute
// later the carrier counts as lost, and the session ends as any other does.
TEST_F(TheCallersLine, ACallerWhoStopsReadingIsGoneAMinuteLater) {
    startInTheCalendar({}, logged());
    door->caller().stopReading();
    // Redraws, asked for and never read, fill what the line can hold. The requests come at a
    // typist's pace, each its own: forty waiting at once would be thrown away as a flood, and the
    // line, full, shows nothing of how far the door has come.
    for (int i = 0; i < 60; ++i) {
        type("\x03");
        door->waitFor([] { return false; }, 100ms);
    }
    EXPECT_TRUE(door->waitForExit(120s)) << "the door still waits for its caller";
    expectEndedThroughDone();
    EXPECT_NE(sessionLog().find("took no byte for 60 seconds"), std::string::npos) << sessionLog();
}

// A pty: line has its caller once their terminal program opens it: until then the door waits, and
// the first question is there for them.
TEST_F(TheCallersLine, ATerminalProgramThatOpensAPtyLineLaterSeesTheFirstQuestion) {
    const std::filesystem::path link = dir.path() / "line";
    DoorOptions options;
    options.environment = {{"VANDARA_COM2", "pty:" + link.string()}};
    start(options);
    ASSERT_TRUE(door->waitFor([&] { return std::filesystem::is_symlink(link); }));
    EXPECT_FALSE(door->waitFor([&] { return !door->running(); }, 3s)) << "the door did not wait";

    const int terminal = open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(terminal, 0);
    termios modes{};
    tcgetattr(terminal, &modes);
    cfmakeraw(&modes);
    tcsetattr(terminal, TCSANOW, &modes);
    std::string got;
    const auto takeWhatCame = [&] {
        char buffer[4096];
        for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<size_t>(n));
        return got.ends_with("Do you want to continue? y/n ");
    };
    EXPECT_TRUE(door->waitFor(takeWhatCame, 10s)) << visible(got);
    EXPECT_TRUE(got.ends_with(line() + dialogue::ready)) << visible(got);
    ASSERT_EQ(write(terminal, "n\r", 2), 2);
    expectEndedThroughDone();
    close(terminal);
}

// Megabytes the door reads at line speed (an hour and more of it) wait behind the caller's
// hang-up: the carrier drops as soon as the connection is closed, and the rest is never read.
TEST_F(TheCallersLine, AConnectionHalfClosedBehindMegabytesOfInputEndsTheSession) {
    DoorOptions options;
    options.callerLine = CallerLine::Socket;
    options.environment = {{"VANDARA_COM2", "fd:" + std::to_string(options.socketFd)}};
    start(options);
    ASSERT_TRUE(door->waitFor([&] { return door->caller().received().ends_with("continue? y/n "); }))
        << visible(door->caller().received());

    const int caller = door->caller().masterFd();
    constexpr size_t kQueued = 4 * 1024 * 1024;
    const std::string chunk(64 * 1024, 'x');
    size_t queued = 0;
    while (queued < kQueued) {
        pollfd writable{caller, POLLOUT, 0};
        if (poll(&writable, 1, 5000) <= 0) break;  // nobody takes any more
        const ssize_t n = send(caller, chunk.data(), std::min(chunk.size(), kQueued - queued),
                               MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) queued += static_cast<size_t>(n);
    }
    ASSERT_EQ(queued, kQueued);
    shutdown(caller, SHUT_WR);
    EXPECT_TRUE(door->waitForExit(20s)) << queued << " bytes were queued";
    expectEndedThroughDone();
}

struct Moment {
    const char* name;
    bool inTheCalendar;  // else at the sign-on's first question
};
void PrintTo(const Moment& m, std::ostream* os) { *os << m.name; }
const Moment kMoments[] = {{"AtTheSignOn", false}, {"InTheCalendar", true}};

class CtrlBreak : public TheCallersLine, public ::testing::WithParamInterface<Moment> {
protected:
    void startAndReach(DoorOptions options) {
        if (GetParam().inTheCalendar) {
            startInTheCalendar({}, std::move(options));
            return;
        }
        start(std::move(options));
        ASSERT_TRUE(receives(dialogue::opening + dialogue::ready));
    }
};

// Nobody can answer the Program Stop box of a headless door: SIGINT ends the run as SIGTERM does.
TEST_P(CtrlBreak, SigintEndsAHeadlessSessionCleanly) {
    DoorOptions options;
    options.environment = {{"VANDARA_CONSOLE", "headless"}};
    startAndReach(options);
    kill(door->pid(), SIGINT);
    expectEndedThroughDone();
}

// With a local console the box waits for the sysop, and a caller who hangs up meanwhile still
// ends the session.
TEST_P(CtrlBreak, TheProgramStopBoxStillNoticesTheCallerHangingUp) {
    startAndReach({});
    door->console().send("\x03");
    const auto boxOpen = [&] {
        for (int row = 0; row < 25; ++row)
            if (consoleText(row, 0, 80).find(" Program Stop ") != std::string::npos) return true;
        return false;
    };
    ASSERT_TRUE(door->waitFor(boxOpen)) << "no Program Stop box";
    door->caller().hangUp();
    expectEndedThroughDone();
}

INSTANTIATE_TEST_SUITE_P(Moments, CtrlBreak, ::testing::ValuesIn(kMoments),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace vandara::test
