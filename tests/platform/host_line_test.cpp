// Host lines on their own: the settings that name them, a pseudo-terminal of the door's own, a
// terminal handed over by descriptor, and the ways a caller goes.
#include "platform/host_line.h"
#include "platform/host_line_open.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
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

#include "support/temp_directory.h"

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
        {"connect:", "connect: needs HOST:PORT"},
        {"connect:localhost", "connect: needs HOST:PORT"},
        {"stdio,utf9", "unknown line option \"utf9\""},
        {"fd:3,negotiated", "negotiated is an option of telnet lines"},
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

TEST(HostLineSetting, AKindThenCommaOptions) {
    using Kind = LineSetting::Kind;
    const struct {
        std::string setting;
        Kind kind;
        std::string target;
        bool telnet, negotiated;
        std::optional<Charset> charset = {};
    } cases[] = {
        {"stdio", Kind::Stdio, "", false, false},
        {"stdio,telnet", Kind::Stdio, "", true, false},
        {"fd:5,telnet,negotiated", Kind::Descriptor, "5", true, true},
        {"connect:127.0.0.1:2001", Kind::Connect, "127.0.0.1:2001", false, false},
        {"connect:[::1]:2001,telnet", Kind::Connect, "[::1]:2001", true, false},
        {"pty:/tmp/com1", Kind::Pty, "/tmp/com1", false, false},
        {"/dev/ttyUSB0", Kind::Device, "/dev/ttyUSB0", false, false},
        {"none", Kind::None, "", false, false},
        {"stdio,utf8", Kind::Stdio, "", false, false, Charset::Utf8},
        {"fd:3,telnet,cp437", Kind::Descriptor, "3", true, false, Charset::Cp437},
        {"/dev/ttyS0,cp437", Kind::Device, "/dev/ttyS0", false, false, Charset::Cp437},
    };
    for (const auto& c : cases) {
        std::string error;
        const std::optional<LineSetting> got = parseLineSetting(c.setting, error);
        ASSERT_TRUE(got) << c.setting << ": " << error;
        EXPECT_EQ(got->kind, c.kind) << c.setting;
        EXPECT_EQ(got->target, c.target) << c.setting;
        EXPECT_EQ(got->options.telnet, c.telnet) << c.setting;
        EXPECT_EQ(got->options.negotiated, c.negotiated) << c.setting;
        EXPECT_EQ(got->options.charset, c.charset) << c.setting;
    }
}

// Runs one round of the interrupt thread's part by hand: the line's own look, poll, then hand the
// results back.
void pollOnce(HostLine& line, int timeoutMs = 200) {
    line.recheck();
    std::vector<pollfd> fds;
    line.addPollFds(fds);
    const int wait = line.recheckMs();
    poll(fds.data(), fds.size(), wait >= 0 ? std::min(wait, timeoutMs) : timeoutMs);
    line.takePollResults(fds.data());
}

TEST(PtyLine, LinksTheCallersSideAndDropsCarrierWhenTheCallerLeaves) {
    test::TempDirectory dir;
    const std::string link = dir.file("com1");
    std::string error;
    auto line = openHostLine("pty:" + link, error);
    ASSERT_NE(line, nullptr) << error;
    line->transmit('?');  // kept for the caller to come
    for (int i = 0; i < 3; ++i) pollOnce(*line, 20);
    EXPECT_TRUE(line->awaitsCaller());
    EXPECT_TRUE(line->connected()) << "nobody has hung up";
    EXPECT_EQ(line->modemLines() & modem::kCarrier, 0) << "no carrier before the caller comes";

    const int caller = open(link.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(caller, 0);
    for (int i = 0; i < 20 && line->awaitsCaller(); ++i) pollOnce(*line, 20);
    EXPECT_FALSE(line->awaitsCaller());
    EXPECT_EQ(line->modemLines() & modem::kCarrier, modem::kCarrier);
    for (int i = 0; i < 3; ++i) pollOnce(*line, 20);
    char first = 0;
    EXPECT_EQ(read(caller, &first, 1), 1);
    EXPECT_EQ(first, '?') << "what was sent before reaches the caller";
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
    test::TempDirectory dir;
    const std::string path = dir.file("taken");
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

// A caller who goes with input still unread drops the carrier at once: what they sent is not
// worth reading at line speed first.
TEST(DescriptorLine, EndOfFileIsAHangUpAndUnreadInputGoes) {
    struct Case {
        const char* name;
        int how;  // shutdown(2)'s SHUT_WR, or -1 to close
    };
    for (const Case& c : {Case{"closed", -1}, Case{"half-closed", SHUT_WR}}) {
        int sv[2];
        auto line = socketLine(sv);
        ASSERT_NE(line, nullptr);
        const std::string queued(4096, 'z');  // no flood, which would go at once anyway
        ASSERT_EQ(write(sv[0], queued.data(), queued.size()), 4096) << c.name;
        pollOnce(*line);
        EXPECT_TRUE(line->hasInput()) << c.name;
        if (c.how < 0)
            close(sv[0]);
        else
            shutdown(sv[0], c.how);
        for (int i = 0; i < 4 && line->connected(); ++i) pollOnce(*line);
        EXPECT_FALSE(line->connected()) << c.name;
        EXPECT_FALSE(line->hasInput()) << c.name;
        if (c.how >= 0) close(sv[0]);
    }
}

// Everything the caller's end has received within a short time.
std::string drainFar(int fd, HostLine& line) {
    std::string got;
    for (int round = 0; round < 5; ++round) {
        pollOnce(line, 20);
        char buffer[4096];
        const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

std::string takeInput(HostLine& line) {
    std::string got;
    while (auto byte = line.takeByte()) got += static_cast<char>(*byte);
    return got;
}

TEST(HostLineSetting, OptionsFollowTheLineInAnyOrder) {
    struct Case {
        const char* options;
        bool telnet;
        Charset charset;
        bool probes;
    };
    const Case cases[] = {
        {"", false, Charset::Cp437, true},
        {",utf8", false, Charset::Utf8, false},
        {",telnet,cp437", true, Charset::Cp437, false},
        {",utf8,telnet", true, Charset::Utf8, false},
    };
    for (const Case& c : cases) {
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        std::string error;
        auto line = openHostLine("fd:" + std::to_string(sv[1]) + c.options, error);
        ASSERT_NE(line, nullptr) << c.options << ": " << error;
        EXPECT_EQ(line->charset(), c.charset) << c.options;
        line->transmit(0xC4);
        const std::string got = drainFar(sv[0], *line);
        EXPECT_EQ(got.starts_with("\xff\xfb"), c.telnet) << c.options << ": the telnet opening";
        EXPECT_TRUE(got.ends_with(c.charset == Charset::Utf8 ? "\u2500" : "\xc4")) << c.options;
        EXPECT_EQ(line->startCharsetProbe(), c.probes) << c.options;
        close(sv[0]);
    }
}

// Many terminal programs send Enter as CR LF or CR NUL; every kind of line gives one CR.
TEST(DescriptorLine, EnterAsCrLfOrCrNulIsOneCr) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::vector<std::string> pieces;  // one read each
        std::string input;
    };
    const Case cases[] = {
        {"CR LF", {"24\r\ny"}, "24\ry"},
        {"CR NUL", {"24\r\0y"s}, "24\ry"},
        {"CR, then LF in the next read", {"24\r", "\ny"}, "24\ry"},
        {"CR CR", {"\r\r\n"}, "\r\r"},
        {"LF alone", {"\n"}, "\n"},
    };
    for (const char* kind : {"", ",telnet"}) {
        for (const Case& c : cases) {
            int sv[2];
            ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
            std::string error;
            auto line = openHostLine("fd:" + std::to_string(sv[1]) + kind, error);
            ASSERT_NE(line, nullptr) << error;
            for (const std::string& piece : c.pieces) {
                ASSERT_EQ(send(sv[0], piece.data(), piece.size(), 0), static_cast<ssize_t>(piece.size()));
                pollOnce(*line);
            }
            EXPECT_EQ(takeInput(*line), c.input) << c.name << kind;
            close(sv[0]);
        }
    }
}

TEST(DescriptorLine, TheProbesAnswersStayOutOfTheInput) {
    int sv[2];
    auto line = socketLine(sv);
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(line->startCharsetProbe());
    EXPECT_EQ(drainFar(sv[0], *line), "\r\x1b[6n");
    const std::string first = "\x1b[10;1R", second = "\x1b[10;2Rn";
    ASSERT_EQ(send(sv[0], first.data(), first.size(), 0), static_cast<ssize_t>(first.size()));
    EXPECT_EQ(drainFar(sv[0], *line), "\xc3\xa9\x1b[6n");
    ASSERT_EQ(send(sv[0], second.data(), second.size(), 0), static_cast<ssize_t>(second.size()));
    EXPECT_EQ(drainFar(sv[0], *line), "\x1b[10;1H \x1b[10;1H");
    EXPECT_FALSE(line->charsetProbeRunning());
    EXPECT_EQ(line->charset(), Charset::Utf8);
    EXPECT_EQ(takeInput(*line), "n");
    close(sv[0]);
}

// A burst beyond what any field holds is a flood: it goes whole, with what waited before it and
// what comes on its heels, so that no piece of it comes after a gap and the key after it at once.
TEST(DescriptorLine, AFloodGoesWholeAndTheKeyAfterAPauseComes) {
    int sv[2];
    auto line = socketLine(sv);
    ASSERT_NE(line, nullptr);
    const auto sendAll = [&](const std::string& bytes) {
        ASSERT_EQ(send(sv[0], bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    };
    const std::string paste(8 * 1024, 'p');  // as much as the line keeps
    sendAll(paste);
    pollOnce(*line);
    EXPECT_EQ(takeInput(*line), paste) << "whole, in order";

    sendAll("before");
    pollOnce(*line);
    EXPECT_TRUE(line->hasInput());
    sendAll(std::string(8 * 1024 + 1, 'f') + "after");
    pollOnce(*line);
    const auto flooded = std::chrono::steady_clock::now();
    EXPECT_FALSE(line->hasInput()) << "what waited, the flood and what came with it all went";
    sendAll("close behind");
    pollOnce(*line);
    if (std::chrono::steady_clock::now() - flooded < HostLine::kFloodPause) {
        EXPECT_FALSE(line->hasInput()) << "the flood goes on until the caller pauses";
    }
    takeInput(*line);

    std::this_thread::sleep_for(2 * HostLine::kFloodPause);
    sendAll("\x1b[C");
    pollOnce(*line);
    EXPECT_EQ(takeInput(*line), "\x1b[C");
    close(sv[0]);
}

// Reads what has come at the caller's end of a socket within a moment.
std::string received(int fd) {
    std::string got;
    char buffer[256];
    pollfd pfd{fd, POLLIN, 0};
    while (poll(&pfd, 1, 200) > 0) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

TEST(TelnetLine, OneTheBbsNegotiatedAsksNothingYetFiltersAndEscapes) {
    using namespace std::string_literals;
    for (const bool negotiated : {false, true}) {
        SCOPED_TRACE(negotiated ? "negotiated" : "asking");
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        std::string error;
        auto line = openHostLine("fd:" + std::to_string(sv[1]) + (negotiated ? ",telnet,negotiated" : ",telnet"), error);
        ASSERT_NE(line, nullptr) << error;
        line->transmit(0xFF);
        line->transmit('a');
        pollOnce(*line);
        const std::string out = received(sv[0]);
        EXPECT_TRUE(out.ends_with("\xff\xff" "a")) << "255 goes out doubled";
        EXPECT_EQ(out.size() == 3, negotiated) << "only a line that was not negotiated asks for its options";

        const std::string in = "\xff\xf1k\xff\xfa\x18\x00VT100\xff\xf0!"s;
        ASSERT_EQ(write(sv[0], in.data(), in.size()), static_cast<ssize_t>(in.size()));
        std::string data;
        for (int i = 0; i < 10 && data.size() < 2; ++i) {
            pollOnce(*line);
            while (auto b = line->takeByte()) data += static_cast<char>(*b);
        }
        EXPECT_EQ(data, "k!");
        close(sv[0]);
    }
}

TEST(ConnectLine, ConnectsToAListenerAndCarriesBytes) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string target = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    std::string error;
    auto line = openHostLine("connect:" + target, error);
    ASSERT_NE(line, nullptr) << error;
    EXPECT_EQ(line->name(), "connect:" + target);
    const int bbs = accept(listener, nullptr, nullptr);
    ASSERT_GE(bbs, 0);
    ASSERT_EQ(write(bbs, "q", 1), 1);
    for (int i = 0; i < 10 && !line->hasInput(); ++i) pollOnce(*line);
    EXPECT_EQ(line->takeByte(), 'q');
    line->transmit('r');
    pollOnce(*line);
    EXPECT_EQ(received(bbs), "r");
    close(bbs);
    for (int i = 0; i < 10 && line->connected(); ++i) pollOnce(*line);
    EXPECT_FALSE(line->connected()) << "the BBS closing its end is a hang-up";
    close(listener);
}

}  // namespace
}  // namespace vandara::platform
