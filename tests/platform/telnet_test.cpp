// The telnet filter: what the caller's bytes leave for the program, and what the line answers.
#include "platform/telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vandara::platform {
namespace {

using namespace std::string_literals;

struct FilterCase {
    const char* what;
    std::vector<std::string> pieces;  // fed one call each
    std::string data;
    std::string replies;
};

std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }
std::string text(const std::vector<uint8_t>& v) { return {v.begin(), v.end()}; }

TEST(TelnetFilter, TakesCommandsOutAndAnswersOptions) {
    const std::vector<FilterCase> cases = {
        {"plain keys", {"abc\x1b[A"}, "abc\x1b[A", ""},
        {"doubled 255 is data", {"\xff\xff"}, "\xff", ""},
        {"agreement to what was asked gets no answer", {"\xff\xfd\x01\xff\xfd\x03\xff\xfb\x00"}, "", ""},
        {"an option not offered is refused", {"\xff\xfd\x18x"}, "x", "\xff\xfc\x18"},
        {"an option of the caller's not wanted is declined", {"\xff\xfb\x1f"}, "", "\xff\xfe\x1f"},
        {"a window-size report is removed", {"a\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0" "b"s}, "ab", ""},
        {"255 doubled inside a report", {"\xff\xfa\x1f\x00\xff\xff\x00\x18\xff\xf0" "c"s}, "c", ""},
        {"split across reads", {"\xff", "\xfa\x1f\x00"s, "\x50\x00\x18\xff"s, "\xf0" "d"}, "d", ""},
        {"a negotiation split across reads", {"\xff\xfd", "\x18"}, "", "\xff\xfc\x18"},
        {"NOP, GA and AYT carry nothing", {"\xff\xf1" "a\xff\xf9\xff\xf6" "b"}, "ab", ""},
        {"a refused option switched off then on", {"\xff\xfe\x01\xff\xfd\x01"}, "", "\xff\xfc\x01\xff\xfb\x01"},
        {"the caller stops binary", {"\xff\xfc\x00\xff\xfc\x00"s}, "", "\xff\xfe\x00"s},
        {"a report cut short by a command", {"\xff\xfa\x1f\x00\xff\xfb\x1fz"s}, "z", "\xff\xfe\x1f"},
    };
    for (const FilterCase& c : cases) {
        TelnetFilter filter;
        std::vector<uint8_t> data, replies;
        for (const std::string& piece : c.pieces) filter.receive(bytes(piece), data, replies);
        EXPECT_EQ(text(data), c.data) << c.what;
        EXPECT_EQ(text(replies), c.replies) << c.what;
    }
}

TEST(TelnetFilter, EscapeDoublesOnly255) {
    std::vector<uint8_t> out;
    for (uint8_t b : {uint8_t{'a'}, uint8_t{255}, uint8_t{0}, uint8_t{254}}) TelnetFilter::escape(b, out);
    EXPECT_EQ(text(out), "a\xff\xff\0\xfe"s);
}

TEST(TelnetFilter, OpeningAsksForEchoSuppressGoAheadAndBinary) {
    const auto opening = TelnetFilter::openingNegotiation();
    EXPECT_EQ(std::string(opening.begin(), opening.end()),
              "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03\xff\xfb\x00\xff\xfd\x00"s);
}

}  // namespace
}  // namespace vandara::platform
