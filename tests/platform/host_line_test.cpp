// Host lines on their own: the settings that name them, a pseudo-terminal of the door's own, a
// terminal handed over by descriptor, and the ways a caller goes.
#include "platform/host_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace vandara::platform {
namespace {

struct BadSetting {
    std::string setting;
    std::string errorStart;
};

TEST(HostLineSetting, UnusableSettingsGiveAClearError) {
    const std::vector<BadSetting> cases = {
        {"fd:", "fd: needs a descriptor number"},
        {"fd:12x", "fd: needs a descriptor number, not \"12x\""},
        {"fd:-3", "fd: needs a descriptor number"},
        {"fd:987", "descriptor 987: Bad file descriptor"},
        {"/no/such/device", "cannot open /no/such/device: No such file or directory"},
        {"pty:", "pty: needs the path"},
        {"", "no line is named"},
    };
    for (const BadSetting& c : cases) {
        std::string error;
        EXPECT_EQ(openHostLine(c.setting, error), nullptr) << c.setting;
        EXPECT_EQ(error.substr(0, c.errorStart.size()), c.errorStart) << c.setting;
    }
    std::string error = "untouched";
    EXPECT_EQ(openHostLine("none", error), nullptr);
    EXPECT_EQ(error, "untouched");
}

// Runs one round of the interrupt thread's part by hand: poll, then hand the results back.
void pollOnce(HostLine& line, int timeoutMs = 200) {
    std::vector<pollfd> fds;
    line.addPollFds(fds);
    poll(fds.data(), fds.size(), timeoutMs);
    line.takePollResults(fds.data());
}

class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/vandara-line-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

TEST(PtyLine, LinksTheCallersSideAndDropsCarrierWhenTheCallerLeaves) {
    TempDir dir;
    const std::string link = dir / "com1";
    std::string error;
    auto line = openHostLine("pty:" + link, error);
    ASSERT_NE(line, nullptr) << error;
    EXPECT_TRUE(line->connected()) << "waiting for a caller counts as connected";

    const int caller = open(link.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(caller, 0);
    ASSERT_EQ(write(caller, "hi", 2), 2);
    for (int i = 0; i < 10 && !line->hasInput(); ++i) pollOnce(*line);
    EXPECT_EQ(line->takeByte(), 'h');
    EXPECT_EQ(line->takeByte(), 'i');
    line->transmit('!');
    pollOnce(*line);
    char got = 0;
    EXPECT_EQ(read(caller, &got, 1), 1);
    EXPECT_EQ(got, '!');

    close(caller);
    for (int i = 0; i < 10 && line->connected(); ++i) pollOnce(*line);
    EXPECT_FALSE(line->connected());
    EXPECT_EQ(line->modemLines(), modem::kCts);
    line.reset();
    struct stat st{};
    EXPECT_NE(lstat(link.c_str(), &st), 0) << "the link goes with the line";
}

TEST(PtyLine, RefusesToReplaceAFileThatIsNotALink) {
    TempDir dir;
    const std::string path = dir / "taken";
    std::fclose(std::fopen(path.c_str(), "w"));
    std::string error;
    EXPECT_EQ(openHostLine("pty:" + path, error), nullptr);
    EXPECT_EQ(error, path + " exists and is not a link");
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
}

TEST(TerminalLine, AnInheritedTerminalIsRawWhileOpenAndRestoredAfter) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    tcgetattr(slave, &before);
    ASSERT_TRUE(before.c_lflag & ICANON);
    const int handed = dup(slave);
    std::string error;
    auto line = openHostLine("fd:" + std::to_string(handed), error);
    ASSERT_NE(line, nullptr) << error;
    termios during{};
    tcgetattr(slave, &during);
    EXPECT_FALSE(during.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_TRUE(during.c_cflag & CLOCAL);

    line->configure({7200, 8, 1, 'N'});  // no Bxxx constant: set exactly
    line->configure({9600, 8, 2, 'N'});
    termios set{};
    tcgetattr(slave, &set);
    EXPECT_EQ(cfgetospeed(&set), B9600);
    EXPECT_TRUE(set.c_cflag & CSTOPB);

    line.reset();
    termios after{};
    tcgetattr(slave, &after);
    EXPECT_TRUE(after.c_lflag & ICANON);
    EXPECT_EQ(fcntl(handed, F_GETFD), -1) << "the line owned the descriptor";
    close(slave);
    close(master);
}

// A line on one end of a socket pair; sv[0] is the caller's end.
std::unique_ptr<HostLine> socketLine(int sv[2]) {
    std::string error;
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return nullptr;
    return openHostLine("fd:" + std::to_string(sv[1]), error);
}

TEST(DescriptorLine, AWriteThatFailsDropsCarrierAndLaterBytesGoNowhere) {
    int sv[2];
    auto line = socketLine(sv);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->modemLines(), modem::kCarrier | modem::kDsr | modem::kCts);
    shutdown(sv[0], SHUT_RD);  // the caller takes nothing more: writes fail with EPIPE
    close(sv[0]);
    for (int i = 0; i < 4000 && line->connected(); ++i) {
        line->transmit('x');
        if (!line->canTransmit()) line->waitForRoom(5);
    }
    EXPECT_FALSE(line->connected());
    EXPECT_TRUE(line->canTransmit());
    EXPECT_FALSE(line->outputPending());
}

TEST(DescriptorLine, EndOfFileIsAHangUp) {
    int sv[2];
    auto line = socketLine(sv);
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(write(sv[0], "z", 1), 1);
    close(sv[0]);
    for (int i = 0; i < 4 && line->connected(); ++i) pollOnce(*line);
    EXPECT_FALSE(line->connected());
    EXPECT_EQ(line->takeByte(), 'z') << "what came before the hang-up is kept";
}

}  // namespace
}  // namespace vandara::platform
