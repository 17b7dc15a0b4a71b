// The caller's character set on its own: the probe's exchange with terminals that answer as a
// UTF-8 terminal, as a PC-font one, or not at all; the glyphs going out; typed UTF-8 coming in.
#include "platform/caller_charset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vandara::platform {
namespace {

using namespace std::chrono_literals;
using Clock = CallerCharset::Clock;

std::vector<uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }
std::string text(const std::vector<uint8_t>& v) { return {v.begin(), v.end()}; }

struct Exchange {
    std::string keys, send;
};

Exchange feed(CallerCharset& charset, std::string_view in, Clock::time_point now) {
    std::vector<uint8_t> keys;
    std::string send;
    charset.receive(bytes(in), now, keys, send);
    return {text(keys), send};
}

Exchange expire(CallerCharset& charset, Clock::time_point now) {
    std::vector<uint8_t> keys;
    std::string send;
    charset.expire(now, keys, send);
    return {text(keys), send};
}

TEST(CallerCharset, TheProbeTellsTerminalsApartByHowFarOneCharacterMovesTheCursor) {
    struct Case {
        const char* terminal;
        const char* secondAnswer;
        Charset found;
        const char* blanking;  // what puts the probe's cells back
    };
    const Case cases[] = {
        {"UTF-8: one column", "\x1b[3;6R", Charset::Utf8, "\x1b[3;5H \x1b[3;5H"},
        {"code page 437: two glyphs", "\x1b[3;7R", Charset::Cp437, "\x1b[3;5H  \x1b[3;5H"},
        {"no move at all", "\x1b[3;5R", Charset::Cp437, "\x1b[3;5H \x1b[3;5H"},
        {"another row", "\x1b[4;1R", Charset::Cp437, "\x1b[3;5H  \x1b[3;5H"},
    };
    for (const Case& c : cases) {
        CallerCharset charset;
        const auto t = Clock::now();
        EXPECT_EQ(charset.startProbe(t), "\r\x1b[6n") << c.terminal;
        EXPECT_TRUE(charset.probing());
        // The answer may come in pieces, and keys typed meanwhile wait for the probe's end.
        Exchange step = feed(charset, "y\x1b[3;", t);
        EXPECT_EQ(step.keys, "") << c.terminal;
        EXPECT_EQ(step.send, "") << c.terminal;
        step = feed(charset, "5R", t);
        EXPECT_EQ(step.send, "\xc3\xa9\x1b[6n") << c.terminal;
        step = feed(charset, c.secondAnswer, t + 100ms);
        EXPECT_EQ(step.send, c.blanking) << c.terminal;
        EXPECT_EQ(step.keys, "y") << c.terminal << ": the key, never the answers";
        EXPECT_FALSE(charset.probing());
        EXPECT_EQ(charset.charset(), c.found) << c.terminal;
    }
}

TEST(CallerCharset, ATerminalThatDoesNotAnswerIsCodePage437) {
    CallerCharset charset;
    const auto t = Clock::now();
    charset.startProbe(t);
    EXPECT_EQ(expire(charset, t + CallerCharset::kAnswerWait - 1ms).send, "") << "still waiting";
    EXPECT_TRUE(charset.probing());
    const Exchange end = expire(charset, t + CallerCharset::kAnswerWait);
    EXPECT_EQ(end.send, "") << "nothing was drawn";
    EXPECT_FALSE(charset.probing());
    EXPECT_EQ(charset.charset(), Charset::Cp437);

    // One that answers only the first question drew the character: it is blanked.
    CallerCharset half;
    half.startProbe(t);
    feed(half, "\x1b[1;1R", t);
    EXPECT_EQ(expire(half, t + 10ms + CallerCharset::kAnswerWait).send, "\x1b[1;1H  \x1b[1;1H");
    EXPECT_EQ(half.charset(), Charset::Cp437);
}

TEST(CallerCharset, AForcedSetRunsNoProbe) {
    CallerCharset charset;
    charset.force(Charset::Utf8);
    EXPECT_EQ(charset.startProbe(Clock::now()), "");
    EXPECT_FALSE(charset.probing());
    EXPECT_EQ(charset.charset(), Charset::Utf8);
}

TEST(CallerCharset, OutputInUtf8IsEachBytesGlyph) {
    CallerCharset charset;
    std::vector<uint8_t> out;
    for (uint8_t b : bytes("a\x1b[1m\xc9\xcd\xbb\x82\xfe")) charset.encode(b, out);
    EXPECT_EQ(text(out), "a\x1b[1m\xc9\xcd\xbb\x82\xfe") << "code page 437 goes as it is";
    charset.force(Charset::Utf8);
    out.clear();
    for (uint8_t b : bytes("a\x1b[1m\xc9\xcd\xbb\x82\xfe")) charset.encode(b, out);
    EXPECT_EQ(text(out), "a\x1b[1m\u2554\u2550\u2557\u00e9\u25a0");
}

// A byte marked to be shown (by the screen mirror, for a control byte in a screen cell) goes to a
// UTF-8 terminal as its glyph and to a code page 437 one as a blank; NUL is a blank to both. The
// sequences around it still act.
TEST(CallerCharset, AMarkedControlByteIsItsGlyphOrABlank) {
    struct Case {
        std::string out;  // the door's output, \x10 marking the next byte
        std::string cp437, utf8;
    };
    const Case cases[] = {
        {"\x10\x1b[2J", " [2J", "\u2190[2J"},
        {"\x1b[1m\x10\x07\x10\x1b]2;T", "\x1b[1m  ]2;T", "\x1b[1m\u2022\u2190]2;T"},
        {std::string("\x10\x00|\x10\x7f|\x10\x10", 8), " | | ", " |\u2302|\u25ba"},
        {"\x10\x9b\x10\x9d\x10\x90\x9a", "   \x9a", "\u00a2\u00a5\u00c9\u00dc"},
        {"\x10" "A\x10\xc9", "A\xc9", "A\u2554"},
    };
    for (const Case& c : cases) {
        for (const Charset set : {Charset::Cp437, Charset::Utf8}) {
            CallerCharset charset;
            charset.force(set);
            std::vector<uint8_t> out;
            for (uint8_t b : bytes(c.out)) charset.encode(b, out);
            EXPECT_EQ(text(out), set == Charset::Utf8 ? c.utf8 : c.cp437) << c.out;
        }
    }
}

TEST(CallerCharset, TypedUtf8CharactersAreTakenWholeAndDropped) {
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::string keys;
    };
    const Case cases[] = {
        {"letters around an accented one", {"a\xc3\xa9z"}, "az"},
        {"a character of three and of four bytes", {"\xe2\x94\x80\xf0\x9f\x98\x80."}, "."},
        {"a character split across reads", {"\xe2\x94", "\x80x"}, "x"},
        {"224 alone is Ins", {"\xe0\x1b[A"}, "\xe0\x1b[A"},
        {"bytes that begin no character stand", {"\x80\xff"}, "\x80\xff"},
    };
    for (const Case& c : cases) {
        CallerCharset charset;
        charset.force(Charset::Utf8);
        std::string keys;
        for (const std::string& piece : c.pieces) keys += feed(charset, piece, Clock::now()).keys;
        EXPECT_EQ(keys, c.keys) << c.name;
    }
    // A first byte whose rest never comes stands alone once the wait is over.
    CallerCharset charset;
    charset.force(Charset::Utf8);
    const auto t = Clock::now();
    EXPECT_EQ(feed(charset, "\xe0", t).keys, "");
    EXPECT_EQ(expire(charset, t + CallerCharset::kCharacterWait).keys, "\xe0");
}

}  // namespace
}  // namespace vandara::platform
