// The key decoder: terminal bytes in, PC keystrokes out, read back as the runtime's keycodes.
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "runtime/keycodes.h"

namespace vandara::platform {
namespace {

namespace key = rt::key;
using Clock = KeyDecoder::Clock;
using std::chrono::milliseconds;

constexpr int kBreak = -1;  // Ctrl-Break in the expected keycodes

// A decoder whose output is kept as keycodes (and the keystrokes themselves).
struct Harness {
    std::vector<DecodedKey> keys;
    KeyDecoder decoder{[this](const DecodedKey& k) { keys.push_back(k); }};
    Clock::time_point now = Clock::time_point{} + std::chrono::hours(1);

    void feed(std::string_view bytes) { decoder.feed(bytes, now); }
    void wait(milliseconds ms) {
        now += ms;
        decoder.tick(now);
    }
    void timeOut() { wait(KeyDecoder::kEscapeTimeout); }
    std::vector<int> keycodes() const {
        std::vector<int> codes;
        for (const DecodedKey& k : keys) codes.push_back(k.ctrlBreak ? kBreak : key::fromKeystroke(k.keystroke));
        return codes;
    }
};

struct Case {
    const char* name;
    std::string bytes;
    std::vector<int> keycodes;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"letters, digits, punctuation", "aZ5~ ,", {'a', 'Z', '5', '~', ' ', ','}},
        {"Enter", "\r", {key::Enter}},
        {"Ctrl-J is Ctrl-Enter", "\n", {key::CtrlEnter}},
        {"Tab and Shift-Tab", "\t\x1b[Z", {key::Tab, key::ShiftTab}},
        {"Backspace as DEL and as Ctrl-H", "\x7f\x08", {key::Backspace, key::Backspace}},
        {"lone Esc", "\x1b", {key::Esc}},
        {"Esc Esc", "\x1b\x1b", {key::Esc, key::Esc}},
        {"Esc before a sequence", "\x1b\x1b[A", {key::Esc, key::Up}},
        {"cursor keys, normal mode", "\x1b[A\x1b[B\x1b[C\x1b[D", {key::Up, key::Down, key::Right, key::Left}},
        {"cursor keys, application mode", "\x1bOA\x1bOB\x1bOC\x1bOD", {key::Up, key::Down, key::Right, key::Left}},
        {"Home in each form", "\x1b[H\x1bOH\x1b[1~\x1b[7~", {key::Home, key::Home, key::Home, key::Home}},
        {"End in each form", "\x1b[F\x1bOF\x1b[4~\x1b[8~", {key::End, key::End, key::End, key::End}},
        {"Ins Del PgUp PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {key::Ins, key::Del, key::PgUp, key::PgDn}},
        {"Ctrl-PgUp and Ctrl-PgDn, xterm", "\x1b[5;5~\x1b[6;5~", {key::CtrlPgUp, key::CtrlPgDn}},
        {"Ctrl-PgUp and Ctrl-PgDn, rxvt", "\x1b[5^\x1b[6^", {key::CtrlPgUp, key::CtrlPgDn}},
        {"F1-F4, xterm", "\x1bOP\x1bOQ\x1bOR\x1bOS", {key::F(1), key::F(2), key::F(3), key::F(4)}},
        {"F1-F4, rxvt", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {key::F(1), key::F(2), key::F(3), key::F(4)}},
        {"F1-F5, Linux console", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
         {key::F(1), key::F(2), key::F(3), key::F(4), key::F(5)}},
        {"F5-F12", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
         {key::F(5), key::F(6), key::F(7), key::F(8), key::F(9), key::F(10), key::F(11), key::F(12)}},
        {"Ctrl-letters", "\x01\x13\x1a", {key::ctrl('A'), key::ctrl('S'), key::ctrl('Z')}},
        {"Alt-letters in either case", "\x1b" "a\x1bZ\x1bs", {key::alt('A'), key::alt('Z'), key::alt('S')}},
        {"Alt-O once the time-out passes", "\x1bO", {key::alt('O')}},
        {"Ctrl-C is Ctrl-Break", "\x03", {kBreak}},
        {"Ctrl-C cuts a sequence short", "\x1b[1\x03x", {kBreak, 'x'}},
        {"unknown CSI with parameters dropped whole", "\x1b[1;5Ax", {'x'}},
        {"unknown tilde key dropped whole", "\x1b[99~y", {'y'}},
        {"bracketed paste marks dropped", "\x1b[200~p\x1b[201~", {'p'}},
        {"rxvt shifted key dropped whole", "\x1b[2$k", {'k'}},
        {"unknown SS3 dropped whole", "\x1bOzq", {'q'}},
        {"Alt with a non-letter dropped", "\x1b" "1w", {'w'}},
        {"cut-off sequences dropped at the time-out", "\x1b[", {}},
        {"stray bytes dropped", std::string("\x00\x1c\x80\xff", 4) + "b", {'b'}},
        {"UTF-8 accented letter", "\xc3\xa9", {0x82}},
        {"UTF-8 shade, frame, Greek", "\xe2\x96\x91\xe2\x95\x94\xce\xb1", {0xB0, 0xC9, 0xE0}},
        {"UTF-8 not in the code page", "\xe2\x82\xac" "c\xe4\xb8\xad", {'c'}},
        {"broken UTF-8 loses only itself", "\xc3" "a\xe2\x95" "b", {'a', 'b'}},
    };
    return all;
}

TEST(KeyDecoder, SequencesFedWhole) {
    for (const Case& c : cases()) {
        Harness h;
        h.feed(c.bytes);
        h.timeOut();
        EXPECT_EQ(h.keycodes(), c.keycodes) << c.name;
    }
}

TEST(KeyDecoder, SequencesFedByteByByte) {
    for (const Case& c : cases()) {
        Harness h;
        for (char b : c.bytes) {
            h.feed(std::string_view(&b, 1));
            h.wait(milliseconds(1));
        }
        h.timeOut();
        EXPECT_EQ(h.keycodes(), c.keycodes) << c.name;
    }
}

TEST(KeyDecoder, KeystrokesCarryPcScanCodes) {
    struct Expect {
        std::string bytes;
        Keystroke keystroke;
    } cases[] = {
        {"a", {'a', 0x1E}},        {"A", {'A', 0x1E}},        {"/", {'/', 0x35}},
        {" ", {' ', 0x39}},        {"\r", {0x0D, 0x1C}},      {"\x7f", {0x08, 0x0E}},
        {"\x01", {0x01, 0x1E}},    {"\x1bs", {0x00, 0x1F}},   {"\x1b[A", {0x00, 0x48}},
        {"\x1b[24~", {0x00, 0x86}}, {"\xc3\xa9", {0x82, 0x00}},
    };
    for (const Expect& c : cases) {
        Harness h;
        h.feed(c.bytes);
        ASSERT_EQ(h.keys.size(), 1u) << c.bytes;
        EXPECT_EQ(h.keys[0].keystroke, c.keystroke) << c.bytes;
    }
}

TEST(KeyDecoder, EscWaitsForTheTimeOut) {
    Harness h;
    EXPECT_FALSE(h.decoder.deadline());
    h.feed("\x1b");
    ASSERT_TRUE(h.decoder.deadline());
    EXPECT_EQ(*h.decoder.deadline(), h.now + KeyDecoder::kEscapeTimeout);
    h.wait(KeyDecoder::kEscapeTimeout - milliseconds(1));
    EXPECT_TRUE(h.keys.empty());
    h.wait(milliseconds(1));
    EXPECT_EQ(h.keycodes(), std::vector<int>{key::Esc});
    EXPECT_FALSE(h.decoder.deadline());
}

TEST(KeyDecoder, ALetterAfterTheTimeOutIsNoAltKey) {
    Harness within;
    within.feed("\x1b");
    within.now += KeyDecoder::kEscapeTimeout - milliseconds(1);
    within.feed("x");
    EXPECT_EQ(within.keycodes(), std::vector<int>{key::alt('X')});

    Harness after;
    after.feed("\x1b");
    after.now += KeyDecoder::kEscapeTimeout;
    after.feed("x");  // no tick between: feeding settles the old Esc first
    EXPECT_EQ(after.keycodes(), (std::vector<int>{key::Esc, 'x'}));
}

TEST(KeyDecoder, CharactersComeOutAtOnceWithoutWaiting) {
    Harness h;
    h.feed("q\x1b[B");
    EXPECT_EQ(h.keycodes(), (std::vector<int>{'q', key::Down}));
    EXPECT_FALSE(h.decoder.deadline());
}

TEST(KeyDecoder, RecoversAfterGarbage) {
    std::mt19937 random(437);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 200; ++round) {
        Harness h;
        std::string garbage;
        for (int i = 0; i < 64; ++i) garbage += static_cast<char>(byte(random));
        h.feed(garbage);
        for (const DecodedKey& k : h.keys)
            EXPECT_TRUE(k.ctrlBreak || key::fromKeystroke(k.keystroke) != 0) << "round " << round;
        h.timeOut();
        h.keys.clear();
        h.feed("ok\r");
        EXPECT_EQ(h.keycodes(), (std::vector<int>{'o', 'k', key::Enter})) << "round " << round;
    }
}

}  // namespace
}  // namespace vandara::platform
