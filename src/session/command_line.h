// The door's command line. A switch counts only as a whole argument made of switches ("/LOCAL",
// "/local/debug", "-DIRECT", "/ICAL:30"), so a path never turns one on; the one other argument
// names the drop file or the directory that holds it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vandara {

struct CommandLine {
    bool debug = false;             // /DEBUG
    bool direct = false;            // /DIRECT
    bool todayBulletin = false;     // /TODAYBULL
    bool tomorrowBulletin = false;  // /TOMORROWBULL
    bool local = false;             // /LOCAL
    bool ical = false;              // /ICAL, or /ICAL:N with the past days in icalPastDays
    bool html = false;              // /HTML
    std::string icalPastDays;       // the N of /ICAL:N, in capitals as written; empty: none

    std::string dropFile;       // a drop file or a directory holding one; empty: the working directory
    std::string line;           // --line=SETTING: the caller's line, over the drop file and VANDARA_COMn
    std::string dataDirectory;  // --data=DIR: where the data files are; empty: the working directory
    std::string importFile;     // --import=FILE: an iCalendar file whose events become items
    bool help = false;          // --help or -h
    bool version = false;       // --version

    std::string error;  // what is wrong with the command line; empty when nothing is
};

// Reads the arguments after the program's name.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// What --help prints.
std::string usageText();

}  // namespace vandara
