// The idle procedure of a caller session over a real socket line: caller bytes become local
// keystrokes, the screen goes out, carrier loss and the time limit end the session.
#include <gtest/gtest.h>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "context/globals.h"
#include "control/control.h"
#include "forms/keycodes.h"
#include "platform/console_input.h"
#include "platform/key_table.h"
#include "platform/keyboard_queue.h"
#include "platform/pc_keys.h"
#include "platform/text_screen.h"
#include "remote/caller_globals.h"
#include "serial/comm.h"
#include "session/idle_procedure.h"
#include "session/time_limit.h"
#include "support/caller_line_fixture.h"
#include "support/fixed_clock.h"
#include "support/key_streams.h"
#include "support/scripted_session.h"

namespace vandara::test {
namespace {

class CheckScreen : public CallerLineTest {
protected:
    CheckScreen() {
        resetSessionState();
        gisComPort = 0;  // the fixture's caller, on COM1
        platform::screen() = platform::TextScreen{};
        platform::keyboardQueue().clear();
        gilSessionEnd = NEWTIME(platform::clock().timeOfDay(), 60 * 6000 + 1, "+");
        resetCheckScreenClock();
    }
    ~CheckScreen() override { resetSessionState(); }

    // The keycodes the caller's bytes give, one idle call after another, each key read as the
    // runtime would read it before the next call.
    std::vector<int> keysFrom(std::string_view bytes) {
        arrive(bytes, static_cast<int>(bytes.size()));
        std::vector<int> keys;
        for (int call = 0; call < 12; ++call) {
            CHECKSCREEN();
            while (auto k = platform::keyboardQueue().pop()) keys.push_back(rt::key::fromKeystroke(*k));
        }
        return keys;
    }
};

TEST_F(CheckScreen, CallerBytesBecomeKeystrokes) {
    using namespace rt::key;
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<int> keys;
    };
    const Case cases[] = {
        {"a letter", "A", {'A'}},
        {"printables", "x~ ", {'x', '~', ' '}},
        {"cursor keys", "\x1b[A\x1b[B\x1b[C\x1b[D", {Up, Down, Right, Left}},
        {"ESC ESC [ A", "\x1b\x1b[A", {Esc, Up}},
        {"ESC [ Z", "\x1b[Z", {}},
        {"function keys", "\x1bOQ\x1bOw\x1bOx\x1bOt\x1bOu\x1bOq\x1bOr\x1bOp", {F(2), F(3), F(4), F(5), F(6), F(7), F(8), F(10)}},
        {"controls: Backspace as Ctrl-H and as DEL", "\r\x08\x7f\xe0", {Enter, Backspace, Backspace, Ins}},
        {"Del", "\x1b[3~", {Del}},
        {"the Linux console's F1 to F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {F(1), F(2), F(3), F(4), F(5)}},
        {"dropped singles", std::string("\x01\x0b\x1f\x80", 4), {}},
        // What a meta-sending terminal makes of Alt-S is a sequence of its own; the x after it
        // is typed.
        {"no caller byte gives Alt-S", "\x1b[S\x1bOS\x93\x1bSx", {'x'}},
        {"whole sequences, none typed", "\x1b[3~\x1b[5~\x1b[1~\x1b[1;5C\x1b[21~", {Del, PgUp, Home, F(10)}},
        {"Tab, and ESC before a control", "\t\x1b\r", {Tab, Esc, Enter}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keysFrom(c.bytes), c.keys) << c.name;
        EXPECT_EQ(gisInCount, 0) << c.name;
    }
}

// On a line the bytes of one sequence come a character time apart, and the idle loop may look in
// between: input that ends inside a sequence waits for the rest, and stands as it is only once
// the rest has had time to come.
TEST_F(CheckScreen, ASequenceWhoseBytesComeApartIsOneKey) {
    using namespace rt::key;
    struct Case {
        const char* name;
        std::vector<std::string> parts;  // arriving one after another
        int32_t pause;                   // hundredths the clock moves on after each part
        std::vector<int> keys;
    };
    const Case cases[] = {
        {"ESC, then [A", {"\x1b", "[A"}, 0, {Up}},
        {"ESC [, then A", {"\x1b[", "A"}, 0, {Up}},
        {"ESC, O and Q each a while apart", {"\x1b", "O", "Q"}, 5, {F(2)}},
        {"ESC alone", {"\x1b"}, 10, {Esc}},
        {"ESC, the rest too late", {"\x1b", "[A"}, 10, {Esc, '[', 'A'}},
        {"ESC [ cut short, then a letter", {"\x1b[", "A"}, 10, {'A'}},
    };
    FixedClock clock("2026-12-22 12:00:00");
    for (const Case& c : cases) {
        gilSessionEnd = NEWTIME(platform::clock().timeOfDay(), 60 * 6000 + 1, "+");
        resetCheckScreenClock();
        std::vector<int> keys;
        const auto idleCalls = [&] {
            for (int call = 0; call < 6; ++call) {
                CHECKSCREEN();
                while (auto k = platform::keyboardQueue().pop()) keys.push_back(rt::key::fromKeystroke(*k));
            }
        };
        for (const std::string& part : c.parts) {
            arrive(part, static_cast<int>(part.size()));
            idleCalls();
            platform::clock().advance(c.pause);
            idleCalls();
        }
        EXPECT_EQ(keys, c.keys) << c.name;
        EXPECT_EQ(gisInCount, 0) << c.name;
    }
}

// The screens may keep the idle loop away for a while: what came meanwhile is the rest of the
// sequence, however long that was, as no look found the input ended.
TEST_F(CheckScreen, TheRestOfASequenceThatCameWhileTheScreensWereBusyCompletesIt) {
    FixedClock clock("2026-12-22 12:00:00");
    gilSessionEnd = NEWTIME(platform::clock().timeOfDay(), 60 * 6000 + 1, "+");
    resetCheckScreenClock();
    arrive("\x1b", 1);
    CHECKSCREEN();
    CHECKSCREEN();
    ASSERT_EQ(gisInCount, 0);
    platform::clock().advance(50);
    arrive("[C", 2);
    std::vector<int> keys;
    for (int call = 0; call < 6; ++call) {
        CHECKSCREEN();
        while (auto k = platform::keyboardQueue().pop()) keys.push_back(rt::key::fromKeystroke(*k));
    }
    EXPECT_EQ(keys, std::vector<int>{rt::key::Right});
}

// Over the line, in the bursts a terminal writes: the keys that reach the screens hold no Alt key
// and no byte of a sequence, only what the caller typed.
TEST_F(CheckScreen, SequencesAmongTypingReachTheScreensWholeOrNotAtAll) {
    KeyStreams streams;
    for (int round = 0; round < 150; ++round) {
        const KeyStreams::Stream s = streams.stream(10);
        std::string typed;
        auto idleUntilTaken = [&] {
            for (int call = 0; call < 40 && (gisInCount > 0 || waiting() > 0 || call < 2); ++call) {
                CHECKSCREEN();
                while (auto k = platform::keyboardQueue().pop()) {
                    const int code = rt::key::fromKeystroke(*k);
                    ASSERT_FALSE(code >= rt::key::alt('A') && code <= rt::key::alt('Z')) << code;
                    if (code >= 0x20 && code <= 0x7E) typed += static_cast<char>(code);
                }
            }
        };
        std::string burst;
        for (const std::string& part : s.parts) {
            if (burst.size() + part.size() > 16) {
                arrive(burst, static_cast<int>(burst.size()));
                idleUntilTaken();
                burst.clear();
            }
            burst += part;
        }
        arrive(burst, static_cast<int>(burst.size()));
        idleUntilTaken();
        ASSERT_EQ(typed, s.typed) << ::testing::PrintToString(s.bytes());
    }
}

// The console and every caller's line read their keys by one table: an entry added to it once
// (here VT220's Help key, as F1) acts at the console's terminal and from a caller alike.
TEST_F(CheckScreen, ASequenceAddedToTheTableOnceActsOnTheConsoleAndTheCallersLine) {
    const platform::KeySequence help[] = {{"\x1b[28~", {platform::DecodedKey::Kind::Keystroke, platform::pc::F(1)}}};
    const platform::KeyTable table(help);

    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    {
        platform::ConsoleInput console(slave, table);
        ASSERT_EQ(write(master, "\x1b[28~", 5), 5);
        ASSERT_TRUE(eventually([] { return !platform::keyboardQueue().empty(); }));
        EXPECT_EQ(rt::key::fromKeystroke(*platform::keyboardQueue().pop()), rt::key::F(1)) << "at the console";
    }
    close(master);
    close(slave);

    EXPECT_EQ(keysFrom("\x1b[28~"), std::vector<int>{}) << "the standard table lacks it";
    callerGlobals.keys = platform::KeyDecoder(platform::kCallerKeys, table);
    EXPECT_EQ(keysFrom("\x1b[28~"), std::vector<int>{rt::key::F(1)}) << "from the caller";
}

TEST_F(CheckScreen, ScreenChangesGoOutAndARedrawIsForcedByCtrlCAndEscOP) {
    platform::screen().setCell(0, 0, {'V', 0x1F});
    for (int call = 0; call < 4; ++call) CHECKSCREEN();
    const std::string first = far.drain(200);
    EXPECT_EQ(first.substr(0, 7), "\x1b[0m\x1b[H");
    EXPECT_NE(first.find('V'), std::string::npos);
    for (std::string redraw : {std::string("\x03"), std::string("\x1bOP")}) {
        arrive(redraw, static_cast<int>(redraw.size()));
        for (int call = 0; call < 4; ++call) CHECKSCREEN();
        const std::string again = far.drain(200);
        EXPECT_EQ(again.substr(0, 7), "\x1b[0m\x1b[H") << "a full redraw after " << redraw.size() << " bytes";
        EXPECT_NE(again.find('V'), std::string::npos);
        EXPECT_TRUE(platform::keyboardQueue().empty());
    }
}

TEST_F(CheckScreen, CarrierLossEndsTheSessionUnlessDirect) {
    far.hangUp();
    ASSERT_TRUE(eventually([] { return !carrierPresent(MODEMSTATUS(0)); }));
    gibDirect = 1;
    EXPECT_NO_THROW(for (int i = 0; i < 3; ++i) CHECKSCREEN());
    gibDirect = 0;
    EXPECT_THROW(CHECKSCREEN(), rt::ControlPassed);
}

TEST_F(CheckScreen, TheTimeNoticeOnRowOne) {
    HeldClock clock("2026-12-22 12:00:00");
    struct Case {
        int32_t secondsLeft;
        std::string notice;
    };
    const Case cases[] = {
        {59, "59 seconds left!   "},
        {90, "2 minutes left   "},
        {30 * 60, "31 minutes left   "},  // (left + 30 s) in minutes, halves up
        {1, "1 seconds left!   "},
    };
    for (const Case& c : cases) {
        gilSessionEnd = NEWTIME(platform::clock().timeOfDay(), c.secondsLeft * 100 + 1, "+");
        resetCheckScreenClock();
        CHECKSCREEN();
        EXPECT_EQ(screenText(1, 2, static_cast<int>(c.notice.size())), c.notice);
        EXPECT_EQ(screenAttr(1, 2), 0x4E) << "yellow on red";
        EXPECT_EQ(screenText(25, 1, 4), "Mem ");
    }
}

TEST_F(CheckScreen, TimeRunningOutEndsTheSession) {
    gilSessionEnd = NEWTIME(platform::clock().timeOfDay(), 101, "-");  // a second ago
    EXPECT_THROW(CHECKSCREEN(), rt::ControlPassed);
}

TEST_F(CheckScreen, ASessionAcrossMidnightCountsOn) {
    HeldClock clock("2026-12-22 23:59:00");
    gilSessionEnd = NEWTIME(platform::clock().timeOfDay(), 5 * 6000 + 1, "+");  // 00:04 tomorrow
    resetCheckScreenClock();
    CHECKSCREEN();
    EXPECT_EQ(screenText(1, 2, 17), "6 minutes left   ") << "five minutes, plus the half";
    platform::clock().advance(2 * 6000);  // past midnight
    CHECKSCREEN();
    EXPECT_EQ(screenText(1, 2, 17), "4 minutes left   ");
}

// The notice is worked out every 5 seconds, and at midnight however soon after the last time: a
// session of one minute that starts a second before midnight is told so one second into its last
// minute.
TEST_F(CheckScreen, TheNoticeIsWorkedOutAgainAtMidnight) {
    HeldClock clock("2026-12-22 23:59:59");
    gilSessionEnd = NEWTIME(platform::clock().timeOfDay(), minutesAsClockValue(1), "+");
    resetCheckScreenClock();
    struct Step {
        int32_t advance;  // hundredths the clock moves on before the idle call
        const char* notice;
        const char* when;
    };
    const Step steps[] = {
        {0, "2 minutes left   ", "23:59:59, the first look: (the minute + 30 s), halves up"},
        {50, "2 minutes left   ", "23:59:59.50: neither 5 seconds on nor midnight"},
        {50, "59 seconds left!   ", "midnight"},
        {400, "59 seconds left!   ", "00:00:04: 4 seconds after midnight's look"},
        {101, "54 seconds left!   ", "00:00:05.01: 5 seconds after it"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.when);
        platform::clock().advance(step.advance);
        CHECKSCREEN();
        EXPECT_EQ(screenText(1, 2, static_cast<int>(std::strlen(step.notice))), step.notice);
    }
}

}  // namespace
}  // namespace vandara::test
