// The driver over real lines: a pseudo-terminal whose master the test holds, and a socket pair
// marked as raw telnet.
#include <termios.h>

#include <string>

#include "support/comm_fixture.h"

namespace vandara::test {
namespace {

class PtyLineTest : public CommTest {
protected:
    PtyLineTest() : CommTest(FarEnd::pty()) {}
};

TEST_F(PtyLineTest, BytesFromTheFarEndArriveInTheRingUnderInterrupts) {
    armCom1();
    arrive("ESC\x1b[A", 6);
    char got[6];
    RECVBLOCK(got, 6);
    EXPECT_EQ(std::string(got, 6), "ESC\x1b[A");
}

TEST_F(PtyLineTest, SentBytesArriveUnchangedAtTheFarEnd) {
    armCom1();
    SENDLINE("line\n\rnext", "\n\r");
    SENDBLOCK("\x03\xff", 2);
    EXPECT_EQ(far.receive(8), "line\n\r\x03\xff");
}

struct SpeedCase {
    int16_t code;
    speed_t speed;
};

TEST_F(PtyLineTest, TheFarEndSeesTheLineSettings) {
    armCom1();
    for (const SpeedCase& c : {SpeedCase{384, B38400}, SpeedCase{2400, B2400}, SpeedCase{300, B300}}) {
        SETCOM(c.code, 0, 2, 8, 2, 0);
        termios t{};
        ASSERT_EQ(tcgetattr(far.fd(), &t), 0);
        EXPECT_EQ(cfgetospeed(&t), c.speed) << c.code;
        EXPECT_TRUE(t.c_cflag & CSTOPB) << c.code;
        EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG)) << "raw: the caller's keys are bytes, not signals";
        EXPECT_FALSE(t.c_oflag & OPOST) << "line ends go out as the door writes them";
        EXPECT_FALSE(t.c_cflag & HUPCL) << "leaving must not hang up the caller";
    }
    SETCOM(1200, 0, 1, 8, 2, 0);
    termios t{};
    tcgetattr(far.fd(), &t);
    EXPECT_FALSE(t.c_cflag & CSTOPB);
}

TEST_F(PtyLineTest, ClosingTheFarEndDropsTheCarrier) {
    armCom1();
    EXPECT_EQ(MODEMSTATUS(0) & 0x80, 0x80);
    far.hangUp();
    EXPECT_TRUE(eventually([] { return (MODEMSTATUS(0) & 0x80) == 0; }));
    SENDBLOCK(std::string(20000, 'x'), 20000);  // returns: the transmitter of a dead line is empty
}

class TelnetLineTest : public CommTest {
protected:
    TelnetLineTest() : CommTest(FarEnd::socketPair(",telnet")) {}
};

TEST_F(TelnetLineTest, TheLineAsksForEchoBinaryAndSuppressGoAhead) {
    armCom1();
    const std::string expected = "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03\xff\xfb\x00\xff\xfd\x00";
    EXPECT_EQ(far.receive(expected.size()), expected);
}

TEST_F(TelnetLineTest, NegotiationAndWindowSizeNeverReachTheProgram) {
    armCom1();
    far.receive(15);
    // The caller agrees, offers its window size, reports it, and types "hi" and Enter.
    using namespace std::string_literals;
    far.send("\xff\xfd\x01\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0" "hi\r\n"s);
    ASSERT_TRUE(eventually([&] { return waiting() == 3; }));
    char got[3];
    RECVBLOCK(got, 3);
    EXPECT_EQ(std::string(got, 3), "hi\r");
    EXPECT_EQ(far.receive(3), "\xff\xfe\x1f") << "the window size is declined";
    EXPECT_FALSE(eventually([&] { return waiting() > 0; }, 100)) << "CR LF is one CR";
}

TEST_F(TelnetLineTest, Byte255IsDoubledOnOutput) {
    armCom1();
    far.receive(15);
    SENDBLOCK("a\xff" "b", 3);
    EXPECT_EQ(far.receive(4), "a\xff\xff" "b");
}

TEST_F(TelnetLineTest, ABreakGoesOutAsTheTelnetBreakCommand) {
    armCom1();
    far.receive(15);
    ALERT_TERM(0, 1);
    EXPECT_EQ(far.receive(2), "\xff\xf3");
}

}  // namespace
}  // namespace vandara::test
