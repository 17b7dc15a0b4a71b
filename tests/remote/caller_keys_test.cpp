// The caller's key table: what xterm-type terminals and ANSI-BBS clients send for their keys, read
// whole; sequences cut short; and streams of random bytes and random well-formed sequences, which
// never give an Alt key and never type a byte of a sequence.
#include "remote/caller_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keyboard_queue.h"
#include "remote/putkbd2.h"
#include "runtime/keycodes.h"
#include "support/key_streams.h"

namespace vandara {
namespace {

namespace key = rt::key;
using Kind = CallerKey::Kind;
constexpr int kRedraw = -1;  // stands for the redraw among keycodes

// The keycodes the runtime reads for a decoded key.
std::vector<int> keycodesOf(const CallerKey& k) {
    if (k.kind == Kind::Redraw) return {kRedraw};
    if (k.kind != Kind::Key) return {};
    PUTKBD2(k.keys);
    std::vector<int> codes;
    while (auto stroke = platform::keyboardQueue().pop()) codes.push_back(key::fromKeystroke(*stroke));
    return codes;
}

// Reads the whole input key by key; what is left unfinished at its end is cut short.
std::vector<int> keysOf(std::string_view input) {
    std::vector<int> codes;
    while (!input.empty()) {
        CallerKey k = readCallerKey(input);
        if (k.kind == Kind::Unfinished) k = readCutShort(input);
        EXPECT_GT(k.length, 0u);
        if (k.length == 0) break;
        for (int code : keycodesOf(k)) codes.push_back(code);
        input.remove_prefix(k.length);
    }
    return codes;
}

struct SequenceCase {
    const char* bytes;
    int keycode;  // 0: no key at all
};

TEST(CallerKeys, EverySequenceOfTheTableGivesItsKey) {
    const SequenceCase cases[] = {
        // The table's own entries.
        {"\x1b[A", key::Up}, {"\x1b[B", key::Down}, {"\x1b[C", key::Right}, {"\x1b[D", key::Left},
        {"\x1bOQ", key::F(2)}, {"\x1bOw", key::F(3)}, {"\x1bOx", key::F(4)}, {"\x1bOt", key::F(5)},
        {"\x1bOu", key::F(6)}, {"\x1bOq", key::F(7)}, {"\x1bOr", key::F(8)}, {"\x1bOp", key::F(10)},
        {"\x1bOP", kRedraw}, {"\x03", kRedraw},
        {"\r", key::Enter}, {"\b", key::Backspace}, {"\x7f", key::Del}, {"\xe0", key::Ins}, {"\t", key::Tab},
        // xterm-type terminals.
        {"\x1bOA", key::Up}, {"\x1bOB", key::Down}, {"\x1bOC", key::Right}, {"\x1bOD", key::Left},
        {"\x1b[H", key::Home}, {"\x1b[F", key::End}, {"\x1bOH", key::Home}, {"\x1bOF", key::End},
        {"\x1b[1~", key::Home}, {"\x1b[4~", key::End}, {"\x1b[7~", key::Home}, {"\x1b[8~", key::End},
        {"\x1b[5~", key::PgUp}, {"\x1b[6~", key::PgDn}, {"\x1b[5;5~", key::CtrlPgUp}, {"\x1b[6;5~", key::CtrlPgDn},
        {"\x1b[2~", key::Ins}, {"\x1b[3~", key::Del},
        {"\x1b[11~", key::F(1)}, {"\x1b[12~", key::F(2)}, {"\x1b[13~", key::F(3)}, {"\x1b[14~", key::F(4)},
        {"\x1b[15~", key::F(5)}, {"\x1b[17~", key::F(6)}, {"\x1b[18~", key::F(7)}, {"\x1b[19~", key::F(8)},
        {"\x1b[20~", key::F(9)}, {"\x1b[21~", key::F(10)}, {"\x1b[23~", key::F(11)}, {"\x1b[24~", key::F(12)},
        // ANSI-BBS clients.
        {"\x1b[V", key::PgUp}, {"\x1b[U", key::PgDn}, {"\x1b[K", key::End}, {"\x1b[@", key::Ins},
        // Sequences of no key here, dropped whole.
        {"\x1b[Z", 0}, {"\x1b[1;5C", 0}, {"\x1b[1;3S", 0}, {"\x1b[?25h", 0}, {"\x1b[200~", 0}, {"\x1bOS", 0},
        {"\x1bS", 0}, {"\x1bs", 0}, {"\x1b(B", 0}, {"\x1b[ q", 0},
    };
    for (const SequenceCase& c : cases) {
        const std::string bytes = c.bytes;
        const CallerKey k = readCallerKey(bytes);
        EXPECT_EQ(k.length, bytes.size()) << testing::PrintToString(bytes) << " is taken whole";
        const std::vector<int> expected = c.keycode == 0 ? std::vector<int>{} : std::vector<int>{c.keycode};
        EXPECT_EQ(keycodesOf(k), expected) << testing::PrintToString(bytes);
    }
}

TEST(CallerKeys, SequencesWithWhatFollowsThem) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<int> keys;
    };
    const Case cases[] = {
        {"ESC ESC [ A: Esc, then Up", "\x1b\x1b[A", {key::Esc, key::Up}},
        {"a letter after a sequence of no key", "\x1b[1;5Cx", {'x'}},
        {"ESC before a control is Esc", "\x1b\r", {key::Esc, key::Enter}},
        {"a control inside a sequence ends it; the control stands", "\x1b[12\r", {key::Enter}},
        {"ESC inside a sequence starts another", "\x1b[1\x1b[B", {key::Down}},
        {"a lone ESC at the end, cut short", "a\x1b", {'a', key::Esc}},
        {"a sequence cut short is dropped whole", "\x1b[21", {}},
        {"ESC O cut short", "\x1bO", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(keysOf(c.bytes), c.keys) << c.name;
}

TEST(CallerKeys, InputEndingInsideASequenceIsUnfinished) {
    for (std::string bytes : {"\x1b", "\x1b[", "\x1b[2", "\x1b[1;", "\x1bO", "\x1b(", "\x1b[ "}) {
        EXPECT_EQ(readCallerKey(bytes).kind, Kind::Unfinished) << testing::PrintToString(bytes);
        EXPECT_EQ(readCutShort(bytes).length, bytes.size());
    }
    EXPECT_EQ(keycodesOf(readCutShort("\x1b")), std::vector<int>{key::Esc});
}

bool isAlt(int keycode) { return keycode >= key::alt('A') && keycode <= key::alt('Z'); }

TEST(CallerKeyStreams, WellFormedSequencesAmongTypingNeverTypeOneOfTheirBytes) {
    test::KeyStreams streams;
    for (int round = 0; round < 2000; ++round) {
        const test::KeyStreams::Stream s = streams.stream(12);
        const std::string bytes = s.bytes();
        std::string typed;
        for (int code : keysOf(bytes)) {
            ASSERT_FALSE(isAlt(code)) << testing::PrintToString(bytes);
            if (code >= 0x20 && code <= 0x7E) typed += static_cast<char>(code);
        }
        ASSERT_EQ(typed, s.typed) << testing::PrintToString(bytes);
    }
}

TEST(CallerKeyStreams, RandomBytesNeverGiveAnAltKey) {
    test::KeyStreams streams;
    for (int round = 0; round < 2000; ++round) {
        std::string bytes;
        for (int i = streams.pick(1, 40); i > 0; --i)
            bytes += static_cast<char>(streams.pick(0, 3) == 0 ? 0x1B : streams.pick(0, 255));
        for (int code : keysOf(bytes)) ASSERT_FALSE(isAlt(code)) << testing::PrintToString(bytes);
    }
}

}  // namespace
}  // namespace vandara
