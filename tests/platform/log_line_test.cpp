// The session log's line as a sysop's grep reads it: the fields, quoting, code page 437 names in
// UTF-8, fields cut at 200 characters, and no byte that could end a line or break UTF-8.
#include "platform/log_line.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/utf8.h"

namespace vandara::platform {
namespace {

const char* const kTime = "2026-12-22 10:00:00";

TEST(LogLine, NamesTheNodeTheProcessAndTheDropFileWhenThereIsOne) {
    EXPECT_EQ(logLine(kTime, {3, 4711, ""}, "bulletin run start: today"),
              "2026-12-22 10:00:00 node 3 pid 4711: bulletin run start: today\n");
    EXPECT_EQ(logLine(kTime, {3, 4711, "/sbbs/node3/door.sys"}, "session end: caller left"),
              "2026-12-22 10:00:00 node 3 pid 4711 drop file \"/sbbs/node3/door.sys\": session end: caller left\n");
}

TEST(LogLine, QuotesWhatCameFromOutside) {
    const std::string longName(300, 'N');
    const struct {
        const char* what;
        std::string field;
        std::string want;
    } cases[] = {
        {"a plain name", quotedName("JOHN SMITH:SPRINGFIELD"), "\"JOHN SMITH:SPRINGFIELD\""},
        {"quotes and backslashes", quotedName("JOHN \"JJ\" SMITH\\"), "\"JOHN \\\"JJ\\\" SMITH\\\\\""},
        {"a name that tries to pass for the next field", quotedName("X\", line \"stdio"),
         "\"X\\\", line \\\"stdio\""},
        {"code page 437 letters and frames as their glyphs in UTF-8", quotedName("JOS\x90 M\x9ALLER \xDB\xB0"),
         "\"JOS\xC3\x89 M\xC3\x9CLLER \xE2\x96\x88\xE2\x96\x91\""},
        {"a name's bytes that look like UTF-8 are still code page 437", quotedName("\xC3\xA9"),
         "\"\xE2\x94\x9C\xE2\x8C\x90\""},
        {"control bytes in a name", quotedName("A\x1b[2J\nB\x7f"), "\"A\\x1B[2J\\x0AB\\x7F\""},
        {"a name of 300 characters is cut at 200", quotedName(longName), "\"" + std::string(200, 'N') + "\""},
        {"a code page 437 name is cut at 200 characters, not bytes", quotedName(std::string(300, '\x82')),
         [] {
             std::string e = "\"";
             for (int i = 0; i < 200; ++i) e += "\xC3\xA9";
             return e + "\"";
         }()},
        {"a UTF-8 path as it stands", quotedPath("/home/jos\xC3\xA9/door.sys"), "\"/home/jos\xC3\xA9/door.sys\""},
        {"a path's bytes that are not UTF-8", quotedPath("/bbs/\xFF\xC3(/door.sys"),
         "\"/bbs/\\xFF\\xC3(/door.sys\""},
        {"a path with a line feed and quotes", quotedPath("/tmp/a\"b\n\\c"), "\"/tmp/a\\\"b\\x0A\\\\c\""},
        {"a path of 300 characters is cut at 200", quotedPath(std::string(300, '/')), "\"" + std::string(200, '/') + "\""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.field, c.want) << c.what;
}

TEST(LogLine, CleansTheTextOfItsEvent) {
    const struct {
        const char* what;
        std::string text;
        std::string want;
    } cases[] = {
        {"control characters become blanks", "caller \"A\x1b[2J\nB\"", "caller \"A [2J B\""},
        {"UTF-8 stays", "database: cannot connect: Verbindung abgelehnt \xE2\x80\x94 f\xC3\xBCr",
         "database: cannot connect: Verbindung abgelehnt \xE2\x80\x94 f\xC3\xBCr"},
        {"other bytes are code page 437", "fatal error: MAIN - \x9C" "5 is an invalid time",
         "fatal error: MAIN - \xC2\xA3" "5 is an invalid time"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(logLine(kTime, {}, c.text), std::string(kTime) + " node 0 pid 0: " + c.want + "\n") << c.what;
}

// Whatever a BBS or the system hands over, a line stays one line of valid UTF-8.
TEST(LogLine, EveryByteLeavesOneLineOfValidUtf8) {
    std::string every;
    for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
    const std::string line =
        logLine(kTime, {1, 2, every}, "caller " + quotedName(every) + ", line " + quotedPath(every) + " " + every);
    ASSERT_EQ(line.back(), '\n');
    for (size_t i = 0; i + 1 < line.size();) {
        const size_t n = utf8Length(line, i);
        ASSERT_GT(n, 0u) << "byte " << i << " is not UTF-8";
        if (n == 1) {
            ASSERT_TRUE(line[i] >= 0x20 && line[i] != 0x7F) << "a control byte at " << i;
        }
        i += n;
    }
}

}  // namespace
}  // namespace vandara::platform
