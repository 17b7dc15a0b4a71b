// Switches are one table of names; an argument is switches only when every part of it, each
// after a "/" or "-", is one of them.
#include "session/command_line.h"

#include <algorithm>
#include <array>

#include "platform/settings.h"
#include "values/strings.h"

namespace vandara {

namespace {
// A switch with a value member takes ":VALUE" after its name (up to the next "/").
struct Switch {
    std::string_view name;
    bool CommandLine::*flag;
    std::string CommandLine::*value = nullptr;
};
constexpr std::array<Switch, 7> kSwitches = {{
    {"DEBUG", &CommandLine::debug},
    {"DIRECT", &CommandLine::direct},
    {"TODAYBULL", &CommandLine::todayBulletin},
    {"TOMORROWBULL", &CommandLine::tomorrowBulletin},
    {"LOCAL", &CommandLine::local},
    {"ICAL", &CommandLine::ical, &CommandLine::icalPastDays},
    {"HTML", &CommandLine::html},
}};

// Options that take a value, written --name=VALUE.
struct ValueOption {
    std::string_view name;
    std::string CommandLine::*value;
};
constexpr std::array<ValueOption, 3> kValueOptions = {{
    {"--line=", &CommandLine::line},
    {"--data=", &CommandLine::dataDirectory},
    {"--import=", &CommandLine::importFile},
}};

bool isSeparator(char c) { return c == '/' || c == '-'; }

// Sets the switches an argument is made of; false, setting nothing, when it is not all switches.
bool takeSwitches(std::string_view argument, CommandLine& line) {
    if (argument.empty() || !isSeparator(argument[0])) return false;
    CommandLine taken = line;
    while (!argument.empty()) {
        argument.remove_prefix(1);
        size_t end = 0;
        while (end < argument.size() && !isSeparator(argument[end]) && argument[end] != ':') ++end;
        const std::string name = rt::upper(argument.substr(0, end));
        argument.remove_prefix(end);
        const Switch* found = nullptr;
        for (const Switch& s : kSwitches)
            if (s.name == name) found = &s;
        if (!found) return false;
        taken.*found->flag = true;
        if (argument.starts_with(':')) {
            if (!found->value) return false;
            const size_t valueEnd = std::min(argument.find('/'), argument.size());
            taken.*found->value = rt::upper(argument.substr(1, valueEnd - 1));
            argument.remove_prefix(valueEnd);
        }
    }
    line = std::move(taken);
    return true;
}

bool takeOption(std::string_view argument, CommandLine& line) {
    if (argument == "--help" || argument == "-h") {
        line.help = true;
        return true;
    }
    if (argument == "--version") {
        line.version = true;
        return true;
    }
    for (const ValueOption& o : kValueOptions) {
        if (!argument.starts_with(o.name)) continue;
        line.*o.value = std::string(argument.substr(o.name.size()));
        if ((line.*o.value).empty()) line.error = std::string(o.name.substr(0, o.name.size() - 1)) + " needs a value";
        return true;
    }
    return false;
}
}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    for (const std::string& argument : arguments) {
        if (takeOption(argument, line) || takeSwitches(argument, line)) continue;
        if (argument.starts_with("-")) {
            line.error = "unknown option " + argument;
        } else if (!line.dropFile.empty()) {
            line.error = "one drop file only, not both " + line.dropFile + " and " + argument;
        } else if (argument.empty()) {
            line.error = "an empty argument names no drop file";
        } else {
            line.dropFile = argument;
        }
        if (!line.error.empty()) break;
    }
    return line;
}

std::string usageText() {
    return "usage: vandara [DROPFILE | DIRECTORY] [/DEBUG] [/DIRECT]   a caller session\n"
           "       vandara /LOCAL [/DEBUG]                             the local sysop\n"
           "       vandara /TODAYBULL /TOMORROWBULL /ICAL[:N] /HTML    write files and end\n"
           "       vandara --import=FILE [/ICAL[:N] /HTML ...]         import an iCalendar file\n"
           "\n"
           "The drop file is DOOR.SYS or DOOR32.SYS, named or found in the directory given\n"
           "(or the working directory) in any letter case. Switches may be written /LOCAL,\n"
           "-local or together (/local/debug), each as a whole argument.\n"
           "\n"
           "  --line=SETTING  the caller's line (stdio, fd:N, connect:HOST:PORT, a device)\n"
           "  --data=DIR      the directory of the data files (else the working directory)\n"
           "  --import=FILE   store the events of an iCalendar file as items, in step with it\n"
           "  --help, -h      this text\n"
           "  --version       the version\n"
           "\n"
           "Settings are environment variables or NAME = value lines of vandara.conf in\n"
           "the data directory, for every node; the environment wins over the file, --line\n"
           "and /ICAL:N over both:\n" +
           platform::settingsHelp();
}

}  // namespace vandara
