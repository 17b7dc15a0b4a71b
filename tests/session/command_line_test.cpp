// The command line: switches only as whole arguments, the drop file, the options, and what is
// refused.
#include "session/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vandara {
namespace {

struct Expected {
    bool debug = false, direct = false, today = false, tomorrow = false, local = false, ical = false, html = false;
    std::string pastDays{};
    std::string dropFile{}, line{}, data{}, import{};
    bool help = false, version = false;
};

struct ParseCase {
    const char* what;
    std::vector<std::string> arguments;
    Expected expected;
};

TEST(CommandLine, SwitchesCountOnlyAsWholeArgumentsAndAPathIsAPath) {
    const ParseCase cases[] = {
        {"nothing: a caller session from the working directory", {}, {}},
        {"each switch", {"/DEBUG", "/DIRECT", "/TODAYBULL", "/TOMORROWBULL", "/LOCAL"},
         {.debug = true, .direct = true, .today = true, .tomorrow = true, .local = true}},
        {"any letter case, a dash", {"/local", "-Debug"}, {.debug = true, .local = true}},
        {"several in one argument", {"/local/debug"}, {.debug = true, .local = true}},
        {"slashes and dashes mixed", {"-todaybull/TomorrowBull"}, {.today = true, .tomorrow = true}},
        {"the calendar files", {"/ICAL", "/html"}, {.ical = true, .html = true}},
        {"past days after a colon, kept as written for the check", {"/ical:30/HTML"},
         {.ical = true, .html = true, .pastDays = "30"}},
        {"a value that is no number reaches the check", {"/ICAL:-3"}, {.ical = true, .pastDays = "-3"}},
        {"a switch that takes no value is a path with one", {"/LOCAL:1"}, {.dropFile = "/LOCAL:1"}},
        {"a Synchronet node path holding /local", {"/usr/local/sbbs/node1/door.sys"},
         {.dropFile = "/usr/local/sbbs/node1/door.sys"}},
        {"a path holding /direct", {"/home/bbs/direct/door.sys", "/DEBUG"},
         {.debug = true, .dropFile = "/home/bbs/direct/door.sys"}},
        {"a path holding /todaybull", {"/srv/todaybull"}, {.dropFile = "/srv/todaybull"}},
        {"a switch name inside other text", {"x/TodayBullx"}, {.dropFile = "x/TodayBullx"}},
        {"a trailing slash makes a directory of a switch name", {"/local/"}, {.dropFile = "/local/"}},
        {"a switch with more after it", {"/local-files"}, {.dropFile = "/local-files"}},
        {"a relative directory", {"node3"}, {.dropFile = "node3"}},
        {"the line and the data directory", {"--line=connect:127.0.0.1:2001", "--data=/bbs/vandara", "door32.sys"},
         {.dropFile = "door32.sys", .line = "connect:127.0.0.1:2001", .data = "/bbs/vandara"}},
        {"a file to import, with the calendar files", {"--import=/srv/holidays.ics", "/ICAL", "/HTML"},
         {.ical = true, .html = true, .import = "/srv/holidays.ics"}},
        {"help", {"--help"}, {.help = true}},
        {"help, short", {"-h"}, {.help = true}},
        {"version", {"--version"}, {.version = true}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.what);
        const CommandLine got = parseCommandLine(c.arguments);
        const Expected& e = c.expected;
        EXPECT_EQ(got.error, "");
        EXPECT_EQ(got.debug, e.debug);
        EXPECT_EQ(got.direct, e.direct);
        EXPECT_EQ(got.todayBulletin, e.today);
        EXPECT_EQ(got.tomorrowBulletin, e.tomorrow);
        EXPECT_EQ(got.local, e.local);
        EXPECT_EQ(got.ical, e.ical);
        EXPECT_EQ(got.html, e.html);
        EXPECT_EQ(got.icalPastDays, e.pastDays);
        EXPECT_EQ(got.dropFile, e.dropFile);
        EXPECT_EQ(got.line, e.line);
        EXPECT_EQ(got.dataDirectory, e.data);
        EXPECT_EQ(got.importFile, e.import);
        EXPECT_EQ(got.help, e.help);
        EXPECT_EQ(got.version, e.version);
    }
}

TEST(CommandLine, RefusesWhatItCannotRead) {
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"-x"}, "unknown option -x"},
        {{"--lines=stdio"}, "unknown option --lines=stdio"},
        {{"node1/door.sys", "node2/door.sys"}, "one drop file only, not both node1/door.sys and node2/door.sys"},
        {{"--line="}, "--line needs a value"},
        {{"--data="}, "--data needs a value"},
        {{"--import="}, "--import needs a value"},
        {{""}, "an empty argument names no drop file"},
    };
    for (const auto& c : cases) EXPECT_EQ(parseCommandLine(c.arguments).error, c.error) << c.arguments.front();
}

}  // namespace
}  // namespace vandara
