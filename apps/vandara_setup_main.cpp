// vandara-setup DIR: creates the data files of a new installation.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "data/files.h"
#include "data/install.h"

namespace {
struct SetupCommand {
    std::string directory;
    bool help = false;
    bool version = false;
    std::string error;
};

// Options are whole arguments; anything else that starts with "-" is refused, so a mistyped
// option never becomes a directory.
struct Flag {
    std::string_view name;
    bool SetupCommand::*flag;
};
constexpr Flag kFlags[] = {
    {"--help", &SetupCommand::help},
    {"-h", &SetupCommand::help},
    {"--version", &SetupCommand::version},
};

SetupCommand parse(int argc, char** argv) {
    SetupCommand command;
    std::vector<std::string> directories;
    for (int i = 1; i < argc && command.error.empty(); ++i) {
        const std::string_view argument = argv[i];
        bool taken = false;
        for (const Flag& f : kFlags)
            if (argument == f.name) command.*f.flag = taken = true;
        if (taken) continue;
        if (argument.starts_with("-"))
            command.error = "unknown option " + std::string(argument) + " (a directory so named is ./" +
                            std::string(argument) + ")";
        else
            directories.emplace_back(argument);
    }
    if (command.error.empty() && !command.help && !command.version) {
        if (directories.size() != 1)
            command.error = "name one directory";
        else
            command.directory = directories.front();
    }
    return command;
}

constexpr const char* kUsage =
    "usage: vandara-setup DIR\n"
    "\n"
    "Creates DIR when it is missing and the empty data files of a new installation in it:\n"
    "CONTROL.DAT (with its one record), USERS.DAT, ITEMS.DAT, MEMO.DAT and CAL.DAT. Refuses to\n"
    "overwrite any of them. When the directory's group may write in it, the files are made\n"
    "readable and writable by that group too, for a BBS that runs doors as another user of it.\n"
    "\n"
    "  --help, -h   this text\n"
    "  --version    the version\n";
}  // namespace

int main(int argc, char** argv) {
    const SetupCommand command = parse(argc, argv);
    if (!command.error.empty()) {
        std::fprintf(stderr, "vandara-setup: %s\n%s", command.error.c_str(), kUsage);
        return 2;
    }
    if (command.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command.version) {
        std::printf("vandara-setup %s\n", VANDARA_VERSION);
        return 0;
    }
    const std::filesystem::path dir = command.directory;
    if (auto failure = vandara::installDataFiles(dir)) {
        std::fprintf(stderr, "vandara-setup: %s\n", failure->c_str());
        return 1;
    }
    for (const auto& entry : vandara::files::openingOrder())
        std::printf("created %s\n", (dir / entry.file.fileName()).c_str());
    return 0;
}
