// The one key decoder, on the console's line and on a caller's: terminal bytes in, PC keystrokes
// out, read back as the runtime's keycodes; its timing; its table, extended; and streams of random
// bytes and random well-formed sequences, which never type a byte of a sequence and never give a
// caller an Alt key.
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "forms/keycodes.h"
#include "support/key_streams.h"

namespace vandara::platform {
namespace {

namespace key = rt::key;
using Clock = KeyDecoder::Clock;
using std::chrono::milliseconds;

// Both marks are negative, so they can't be mistaken for a typed character (0x20 to 0x7E) or for
// the 0 that RecoversAfterGarbage takes as a key with no keycode.
constexpr int kBreak = -1;   // Ctrl-Break among the expected keycodes
constexpr int kRedraw = -2;  // a fresh screen for the caller

// Brings every kind of decoded key down to one int, so that a test can compare a whole run of keys
// with a plain list. The keystroke is read for Kind::Keystroke alone; the other two kinds return
// before it.
int keycodeOf(const DecodedKey& k) {
    switch (k.kind) {
        case DecodedKey::Kind::CtrlBreak: return kBreak;
        case DecodedKey::Kind::Redraw: return kRedraw;
        case DecodedKey::Kind::Keystroke: break;
    }
    return key::fromKeystroke(k.keystroke);
}

// A decoder whose keys are kept, with a clock of the test's own.
struct Harness {
    explicit Harness(const KeyProfile& profile, const KeyTable& table = standardKeyTable()) : decoder(profile, table) {}

    // Keys pile up here in the order the decoder gives them, and stay until a test clears them.
    std::vector<DecodedKey> keys;
    KeyDecoder decoder;
    // An hour past the epoch leaves room for AClockThatWentBackSettlesWhatWaits to take 1000 ms
    // off without falling before it.
    Clock::time_point now = Clock::time_point{} + std::chrono::hours(1);
    // The sink holds this harness's own address, so a copied Harness would go on adding keys to
    // the original's list.
    KeyDecoder::Sink sink = [this](const DecodedKey& k) { keys.push_back(k); };

    // Feeding doesn't move the clock. A test that lets time pass without a look adds to now
    // itself; one that wants the look calls wait().
    void feed(std::string_view bytes) { decoder.feed(bytes, now, sink); }
    // Time passes, and a look finds nothing.
    void wait(milliseconds ms) {
        // The clock moves before the look, so the decoder judges by the new time. A negative ms
        // turns the clock back.
        now += ms;
        decoder.tick(now, sink);
    }
    // Exactly restWait is enough: an Esc still waits 1 ms before that and is settled at that
    // moment.
    void timeOut() { wait(decoder.profile().restWait); }
    std::vector<int> keycodes() const {
        std::vector<int> codes;
        for (const DecodedKey& k : keys) codes.push_back(keycodeOf(k));
        return codes;
    }
};

struct Line {
    const char* name;
    const KeyProfile& profile;
};
const Line kLines[] = {{"console", kConsoleKeys}, {"caller", kCallerKeys}};

// One input and the keycodes expected of it on either line. The bytes are a std::string because a
// case may contain a zero byte, which would end a plain C string early.
struct Case {
    const char* name;
    std::string bytes;
    std::vector<int> console, caller;
    const std::vector<int>& on(const KeyProfile& p) const { return p.line == KeyLine::Console ? console : caller; }
};

const std::vector<Case>& cases() {
    using namespace key;
    // Every case is followed by the full wait, so the lists include what only the wait settles:
    // "\x1b" gives Esc, and "\x1bO" gives Alt-O at the console. A literal is split where the next
    // character is a hex digit: written as one piece, "\x1b" "a" would be read as the single
    // escape \x1ba. The stray bytes are given their length, 4, because the first of them is zero.
    static const std::vector<Case> all = {
        {"letters, digits, punctuation", "aZ5~ ,", {'a', 'Z', '5', '~', ' ', ','}, {'a', 'Z', '5', '~', ' ', ','}},
        {"Enter", "\r", {Enter}, {Enter}},
        {"Ctrl-J is Ctrl-Enter at the console", "\n", {CtrlEnter}, {}},
        {"Tab", "\t", {Tab}, {Tab}},
        {"Shift-Tab at the console; from a caller nothing", "\x1b[Z", {ShiftTab}, {}},
        {"Backspace as DEL (kbs=^?) and as Ctrl-H (kbs=^H)", "\x7f\x08", {Backspace, Backspace}, {Backspace, Backspace}},
        {"lone Esc", "\x1b", {Esc}, {Esc}},
        {"Esc Esc", "\x1b\x1b", {Esc, Esc}, {Esc, Esc}},
        {"Esc before a sequence", "\x1b\x1b[A", {Esc, Up}, {Esc, Up}},
        {"Esc before a control", "\x1b\r", {Esc, Enter}, {Esc, Enter}},
        {"cursor keys, normal mode", "\x1b[A\x1b[B\x1b[C\x1b[D", {Up, Down, Right, Left}, {Up, Down, Right, Left}},
        {"cursor keys, application mode", "\x1bOA\x1bOB\x1bOC\x1bOD", {Up, Down, Right, Left}, {Up, Down, Right, Left}},
        {"Home in each form", "\x1b[H\x1bOH\x1b[1~\x1b[7~", {Home, Home, Home, Home}, {Home, Home, Home, Home}},
        {"End in each form", "\x1b[F\x1bOF\x1b[4~\x1b[8~\x1b[K", {End, End, End, End, End}, {End, End, End, End, End}},
        {"Ins Del PgUp PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {Ins, Del, PgUp, PgDn}, {Ins, Del, PgUp, PgDn}},
        {"ANSI-BBS Ins PgUp PgDn", "\x1b[@\x1b[V\x1b[U", {Ins, PgUp, PgDn}, {Ins, PgUp, PgDn}},
        {"Ctrl-PgUp and Ctrl-PgDn, xterm and rxvt", "\x1b[5;5~\x1b[6;5~\x1b[5^\x1b[6^",
         {CtrlPgUp, CtrlPgDn, CtrlPgUp, CtrlPgDn}, {CtrlPgUp, CtrlPgDn, CtrlPgUp, CtrlPgDn}},
        {"PF1 to PF4: F1 to F4 at the console; a caller's PF1 redraws", "\x1bOP\x1bOQ\x1bOR\x1bOS",
         {F(1), F(2), F(3), F(4)}, {kRedraw, F(2)}},
        {"the VT100 keypad as the callers' F-keys", "\x1bOw\x1bOx\x1bOt\x1bOu\x1bOq\x1bOr\x1bOp", {},
         {F(3), F(4), F(5), F(6), F(7), F(8), F(10)}},
        {"F1-F4, rxvt", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {F(1), F(2), F(3), F(4)}, {F(1), F(2), F(3), F(4)}},
        {"F1-F5, Linux console", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {F(1), F(2), F(3), F(4), F(5)},
         {F(1), F(2), F(3), F(4), F(5)}},
        {"F5-F12", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
         {F(5), F(6), F(7), F(8), F(9), F(10), F(11), F(12)}, {F(5), F(6), F(7), F(8), F(9), F(10), F(11), F(12)}},
        {"keypad Enter in application mode", "\x1bOM", {Enter}, {}},
        {"Ctrl-letters at the console only", "\x01\x13\x1a", {ctrl('A'), ctrl('S'), ctrl('Z')}, {}},
        {"Alt-letters at the console only", "\x1b" "a\x1bZ\x1bs", {alt('A'), alt('Z'), alt('S')}, {}},
        {"what a meta-sending terminal makes of Alt-S", "\x1bSx", {alt('S'), 'x'}, {'x'}},
        {"ESC O once the wait has passed", "\x1bO", {alt('O')}, {}},
        {"Ctrl-C", "\x03", {kBreak}, {kRedraw}},
        {"Ctrl-C cuts a sequence short", "\x1b[1\x03x", {kBreak, 'x'}, {kRedraw, 'x'}},
        {"a control inside a sequence ends it and stands", "\x1b[12\r", {Enter}, {Enter}},
        {"ESC inside a sequence starts another", "\x1b[1\x1b[B", {Down}, {Down}},
        {"unknown CSI with parameters dropped whole", "\x1b[1;5Ax", {'x'}, {'x'}},
        {"unknown tilde key dropped whole", "\x1b[99~y", {'y'}, {'y'}},
        {"bracketed paste marks dropped", "\x1b[200~p\x1b[201~", {'p'}, {'p'}},
        {"rxvt shifted key dropped whole", "\x1b[2$k", {'k'}, {'k'}},
        {"unknown SS3 dropped whole", "\x1bOzq", {'q'}, {'q'}},
        {"ESC and a digit dropped", "\x1b" "1w", {'w'}, {'w'}},
        {"ESC, intermediates, final dropped", "\x1b(Bx", {'x'}, {'x'}},
        {"an overlong sequence dropped whole", "\x1b[" + std::string(100, '1') + "Az", {'z'}, {'z'}},
        {"the Linux console's [[ with no letter", "\x1b[[\rq", {Enter, 'q'}, {Enter, 'q'}},
        {"cut-off sequences dropped after the wait", "\x1b[", {}, {}},
        {"cut off among its parameters", "\x1b[1;", {}, {}},
        {"cut off among its intermediates", "\x1b[ ", {}, {}},
        {"cut off after ESC and an intermediate", "\x1b(", {}, {}},
        {"a private mode report dropped whole", "\x1b[?25hv", {'v'}, {'v'}},
        {"xterm's Alt-F4 dropped whole", "\x1b[1;3Sw", {'w'}, {'w'}},
        {"byte 224: a cut UTF-8 character locally, Ins from a caller", "\xe0", {}, {Ins}},
        {"stray bytes dropped", std::string("\x00\x1c\x80\xff", 4) + "b", {'b'}, {'b'}},
        {"UTF-8 accented letter", "\xc3\xa9", {0x82}, {}},
        {"UTF-8 shade, frame, Greek", "\xe2\x96\x91\xe2\x95\x94\xce\xb1", {0xB0, 0xC9, 0xE0}, {}},
        {"UTF-8 not in the code page", "\xe2\x82\xac" "c\xe4\xb8\xad", {'c'}, {'c'}},
        {"broken UTF-8 loses only itself", "\xc3" "a\xe2\x95" "b", {'a', 'b'}, {'a', 'b'}},
    };
    return all;
}

// Nothing may be left waiting after the timeout, whether the bytes made a key or were dropped.
TEST(KeyDecoder, SequencesFedWhole) {
    for (const Line& line : kLines) {
        for (const Case& c : cases()) {
            Harness h(line.profile);
            h.feed(c.bytes);
            h.timeOut();
            EXPECT_EQ(h.keycodes(), c.on(line.profile)) << line.name << ": " << c.name;
            EXPECT_FALSE(h.decoder.waiting()) << line.name << ": " << c.name;
        }
    }
}

// Each byte is followed by 1 ms and a look, so a look that comes before the wait is over must
// leave an unfinished sequence alone. The overlong case has 104 bytes and so takes 104 ms, more
// than the wait of either line, and must still give 'z' alone: many short gaps don't add up to a
// timeout.
TEST(KeyDecoder, SequencesFedByteByByte) {
    for (const Line& line : kLines) {
        for (const Case& c : cases()) {
            Harness h(line.profile);
            for (char b : c.bytes) {
                // The view covers the loop's copy of one byte, which is gone after the round, so
                // the decoder has to keep for itself what it needs of an unfinished sequence.
                h.feed(std::string_view(&b, 1));
                h.wait(milliseconds(1));
            }
            h.timeOut();
            EXPECT_EQ(h.keycodes(), c.on(line.profile)) << line.name << ": " << c.name;
        }
    }
}

TEST(KeyDecoder, KeystrokesCarryPcScanCodes) {
    // A keystroke is a character and a scan code. 'a', 'A' and Ctrl-A differ in the character but
    // share scan code 0x1E; Alt-S and the cursor and function keys have character 0 and are told
    // apart by scan code; a letter decoded from UTF-8 has its code page character and scan code 0.
    struct Expect {
        std::string bytes;
        Keystroke keystroke;
    } cases[] = {
        {"a", {'a', 0x1E}},        {"A", {'A', 0x1E}},        {"/", {'/', 0x35}},
        {" ", {' ', 0x39}},        {"\r", {0x0D, 0x1C}},      {"\x7f", {0x08, 0x0E}},
        {"\x01", {0x01, 0x1E}},    {"\x1bs", {0x00, 0x1F}},   {"\x1b[A", {0x00, 0x48}},
        {"\x1b[24~", {0x00, 0x86}}, {"\xc3\xa9", {0x82, 0x00}}, {"\x1b[[E", {0x00, 0x3F}},
    };
    for (const Expect& c : cases) {
        Harness h(kConsoleKeys);
        h.feed(c.bytes);
        // No time passes here, so each input must give its key at once. The check is an ASSERT
        // because keys[0] is read next.
        ASSERT_EQ(h.keys.size(), 1u) << c.bytes;
        EXPECT_EQ(h.keys[0].keystroke, c.keystroke) << c.bytes;
    }
}

TEST(KeyDecoder, EscWaitsForItsRestOnEachLine) {
    for (const Line& line : kLines) {
        Harness h(line.profile);
        const milliseconds wait = line.profile.restWait;
        EXPECT_FALSE(h.decoder.deadline());
        h.feed("\x1b");
        ASSERT_TRUE(h.decoder.deadline());
        // The clock has not moved since the ESC was fed, so h.now is still the time of its
        // arrival.
        EXPECT_EQ(*h.decoder.deadline(), h.now + wait) << line.name;
        h.wait(wait - milliseconds(1));
        EXPECT_TRUE(h.keys.empty()) << line.name;
        h.wait(milliseconds(1));
        EXPECT_EQ(h.keycodes(), std::vector<int>{key::Esc}) << line.name;
        EXPECT_FALSE(h.decoder.deadline());
    }
    // The checks above take the wait from the profile and would hold for any value, so the values
    // themselves are pinned here.
    EXPECT_EQ(kConsoleKeys.restWait, milliseconds(50));
    EXPECT_EQ(kCallerKeys.restWait, milliseconds(100));
}

// The console's bytes are read as they come: one read after the wait came too late, and a letter
// after a lone ESC is no Alt key then.
TEST(KeyDecoder, AtTheConsoleALetterAfterTheWaitIsNoAltKey) {
    Harness within(kConsoleKeys);
    within.feed("\x1b");
    // 49 ms pass with no look, so the ESC still waits and the x joins it as Alt-X.
    within.now += kConsoleKeys.restWait - milliseconds(1);
    within.feed("x");
    EXPECT_EQ(within.keycodes(), std::vector<int>{key::alt('X')});

    Harness after(kConsoleKeys);
    after.feed("\x1b");
    // At exactly 50 ms the wait is over, although no tick has said so.
    after.now += kConsoleKeys.restWait;
    after.feed("x");  // no look between: feeding settles the old Esc first
    EXPECT_EQ(after.keycodes(), (std::vector<int>{key::Esc, 'x'}));
}

// A caller's bytes are taken from the pending input whenever the idle loop gets round to it, maybe
// long after they came: only a look that found nothing cuts a sequence short.
TEST(KeyDecoder, FromACallerOnlyALookThatFoundNothingCutsASequenceShort) {
    Harness busy(kCallerKeys);
    busy.feed("\x1b");
    // Five times the caller's wait, but now is moved directly and tick is not called, so the ESC
    // stays open and "[A" completes it to Up.
    busy.now += milliseconds(500);  // the screens were busy meanwhile
    busy.feed("[A");
    EXPECT_EQ(busy.keycodes(), std::vector<int>{key::Up});

    Harness looked(kCallerKeys);
    looked.feed("\x1b");
    // This time wait() makes the look: Esc is given out, and the two bytes that follow are
    // ordinary characters.
    looked.wait(kCallerKeys.restWait);
    looked.feed("[A");
    EXPECT_EQ(looked.keycodes(), (std::vector<int>{key::Esc, '[', 'A'}));
}

TEST(KeyDecoder, AClockThatWentBackSettlesWhatWaits) {
    for (const Line& line : kLines) {
        Harness h(line.profile);
        h.feed("\x1b");
        // The deadline now lies restWait plus 1000 ms ahead. The look settles the Esc at once and
        // does not hold it until the clock has caught up.
        h.wait(-milliseconds(1000));
        EXPECT_EQ(h.keycodes(), std::vector<int>{key::Esc}) << line.name;
    }
}

TEST(KeyDecoder, CharactersAndWholeSequencesComeOutAtOnce) {
    for (const Line& line : kLines) {
        Harness h(line.profile);
        // There is no timeout here. The third key also shows that the second '[' doesn't end its
        // sequence: the letter after it is still taken, and makes F3.
        h.feed("q\x1b[B\x1b[[C");
        EXPECT_EQ(h.keycodes(), (std::vector<int>{'q', key::Down, key::F(3)})) << line.name;
        EXPECT_FALSE(h.decoder.deadline()) << line.name;
    }
}

TEST(KeyDecoder, ClearDropsWhatWaits) {
    Harness h(kCallerKeys);
    h.feed("\x1b[");
    // Had the two bytes been kept, the A would complete them to Up. They are dropped without
    // giving an Esc either.
    h.decoder.clear();
    EXPECT_FALSE(h.decoder.waiting());
    h.feed("A");
    EXPECT_EQ(h.keycodes(), std::vector<int>{'A'});
}

// One entry added to the table holds on every line it names, over what the standard table has.
TEST(KeyDecoder, AnEntryAddedToTheTableActsOnTheLinesItNames) {
    // The first entry names no line and acts on both. The second has the same bytes as a standard
    // one, and replaces it for callers only.
    const KeySequence extra[] = {
        {"\x1b[28~", {DecodedKey::Kind::Keystroke, {0, 0x3B}}},                  // VT220 Help as F1, on both
        {"\x1b[A", {DecodedKey::Kind::Keystroke, {0, 0x50}}, KeyLine::Caller},  // Up as Down, callers only
    };
    const KeyTable table(extra);
    for (const Line& line : kLines) {
        Harness plain(line.profile);
        // The standard table has no entry for the first sequence, which is dropped whole, so Up is
        // the only key.
        plain.feed("\x1b[28~\x1b[A");
        EXPECT_EQ(plain.keycodes(), std::vector<int>{key::Up}) << line.name;

        Harness extended(line.profile, table);
        extended.feed("\x1b[28~\x1b[A");
        const int up = line.profile.line == KeyLine::Caller ? key::Down : key::Up;
        EXPECT_EQ(extended.keycodes(), (std::vector<int>{key::F(1), up})) << line.name;
    }
}

TEST(KeyDecoder, RecoversAfterGarbage) {
    // A fixed seed, so that a failing round comes up again. The generator runs on from one line to
    // the next, so the two lines get different garbage.
    std::mt19937 random(437);
    std::uniform_int_distribution<int> byte(0, 255);
    for (const Line& line : kLines) {
        for (int round = 0; round < 200; ++round) {
            Harness h(line.profile);
            std::string garbage;
            for (int i = 0; i < 64; ++i) garbage += static_cast<char>(byte(random));
            h.feed(garbage);
            for (const DecodedKey& k : h.keys)
                EXPECT_NE(keycodeOf(k), 0) << line.name << ", round " << round << ": a key with no keycode";
            // The garbage may end inside a sequence, which would swallow the start of "ok": a last
            // ESC and the 'o' make Alt-O at the console. The wait closes it, and the keys so far
            // are thrown away before the check.
            h.timeOut();
            h.keys.clear();
            h.feed("ok\r");
            EXPECT_EQ(h.keycodes(), (std::vector<int>{'o', 'k', key::Enter})) << line.name << ", round " << round;
        }
    }
}

bool isAlt(int keycode) { return keycode >= key::alt('A') && keycode <= key::alt('Z'); }

// All of the input, whole or byte by byte, then the wait.
std::vector<int> keysOf(const KeyProfile& profile, std::string_view bytes, bool byteByByte) {
    // A new decoder for each call, so nothing left over from one input can reach the next.
    Harness h(profile);
    if (byteByByte) {
        // The clock stands still between the bytes and nobody looks, so the split alone can't make
        // a difference to the keys.
        for (char b : bytes) h.feed(std::string_view(&b, 1));
    } else {
        h.feed(bytes);
    }
    h.timeOut();
    return h.keycodes();
}

TEST(KeyStreamsOnEachLine, WellFormedSequencesAmongTypingNeverTypeOneOfTheirBytes) {
    test::KeyStreams streams;
    for (int round = 0; round < 2000; ++round) {
        const test::KeyStreams::Stream s = streams.stream(12);
        const std::string bytes = s.bytes();
        for (const Line& line : kLines) {
            for (bool byteByByte : {false, true}) {
                std::string typed;
                for (int code : keysOf(line.profile, bytes, byteByByte)) {
                    if (line.profile.line == KeyLine::Caller) {
                        ASSERT_FALSE(isAlt(code)) << testing::PrintToString(bytes);
                    }
                    // Only printable codes are gathered. Esc, Enter, Backspace and the negative
                    // marks fall outside the range, so a sequence's byte that slipped through as a
                    // character would show up as a difference from s.typed.
                    if (code >= 0x20 && code <= 0x7E) typed += static_cast<char>(code);
                }
                ASSERT_EQ(typed, s.typed) << line.name << ": " << testing::PrintToString(bytes);
            }
        }
    }
}

TEST(KeyStreamsOnEachLine, RandomBytesNeverGiveACallerAnAltKey) {
    test::KeyStreams streams;
    for (int round = 0; round < 2000; ++round) {
        std::string bytes;
        // The length is drawn once, at the start, and counted down. ESC gets a draw of its own
        // besides its place among the 256 values, so that many inputs contain the start of a
        // sequence.
        for (int i = streams.pick(1, 40); i > 0; --i)
            bytes += static_cast<char>(streams.pick(0, 3) == 0 ? 0x1B : streams.pick(0, 255));
        for (int code : keysOf(kCallerKeys, bytes, false)) ASSERT_FALSE(isAlt(code)) << testing::PrintToString(bytes);
        // Fed whole or in single bytes, the same input must give the same keys. The console may
        // turn ESC and a letter into an Alt key, so for it this comparison is the only check.
        ASSERT_EQ(keysOf(kCallerKeys, bytes, true), keysOf(kCallerKeys, bytes, false)) << testing::PrintToString(bytes);
        ASSERT_EQ(keysOf(kConsoleKeys, bytes, true), keysOf(kConsoleKeys, bytes, false)) << testing::PrintToString(bytes);
    }
}

}  // namespace
}  // namespace vandara::platform
