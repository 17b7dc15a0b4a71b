// vandara: the calendar door. Started by a BBS for a caller, by the sysop with /LOCAL, or by a batch
// job with /TODAYBULL, /TOMORROWBULL, /ICAL, /HTML or --import=FILE, in the directory that holds its
// data files (or --data=DIR).
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "control/control.h"
#include "forms/keyboard.h"
#include "platform/clock.h"
#include "platform/command_tail.h"
#include "platform/local_console.h"
#include "platform/settings.h"
#include "platform/signals.h"
#include "session/command_line.h"
#include "session/program_frame.h"
#include "session/program_stop.h"

using namespace vandara;

namespace {
std::string absolute(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path whole = std::filesystem::absolute(path, ec);
    return ec ? path : whole.string();
}

// The drop file and the file to import are named from where the door was started; the data
// directory may be elsewhere.
std::vector<std::string> withFilesFromHere(std::vector<std::string> arguments, const CommandLine& command) {
    bool dropFileDone = false;
    for (std::string& argument : arguments) {
        if (!dropFileDone && !command.dropFile.empty() && argument == command.dropFile) {
            argument = absolute(argument);
            dropFileDone = true;
        } else if (!command.importFile.empty() && argument == "--import=" + command.importFile) {
            argument = "--import=" + absolute(command.importFile);
        }
    }
    return arguments;
}
}  // namespace

int main(int argc, char** argv) {
    platform::installSignalHandlers();
    std::vector<std::string> arguments = platform::argumentsOf(argc, argv);
    const CommandLine command = parseCommandLine(arguments);
    if (!command.error.empty()) {
        std::fprintf(stderr, "vandara: %s\nTry vandara --help.\n", command.error.c_str());
        return 2;
    }
    if (command.help) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    if (command.version) {
        std::printf("vandara %s\n", VANDARA_VERSION);
        return 0;
    }
    if (!command.dataDirectory.empty()) {
        arguments = withFilesFromHere(std::move(arguments), command);
        if (chdir(command.dataDirectory.c_str()) != 0) {
            std::fprintf(stderr, "vandara: cannot use the data directory %s: %s\n", command.dataDirectory.c_str(),
                         std::strerror(errno));
            return 1;
        }
    }
    // The board's settings are beside its data files; every setting is read after this.
    if (auto error = platform::loadSettingsFile(platform::kSettingsFileName)) {
        std::fprintf(stderr, "vandara: %s\n", error->c_str());
        return 1;
    }
    if (auto error = platform::clock().configure(platform::setting("VANDARA_CLOCK"))) {
        std::fprintf(stderr, "vandara: %s\n", error->c_str());
        return 1;
    }
    platform::setCommandArguments(arguments);
    // A caller's line is known only once the drop file is read: the console waits for it.
    if (command.local || command.todayBulletin || command.tomorrowBulletin || command.ical || command.html ||
        !command.importFile.empty())
        platform::startLocalConsole(platform::ConsoleMode::Automatic);
    else
        platform::deferLocalConsole();
    rt::setCtrlBreakHandler(programStop);
    int status = 0;
    try {
        status = rt::runProgram(DOOR);
    } catch (const std::exception& e) {
        rt::runExitProcedure();
        platform::stopLocalConsole();
        std::fprintf(stderr, "vandara: %s\n", e.what());
        return 2;
    }
    platform::stopLocalConsole();
    return status;
}
