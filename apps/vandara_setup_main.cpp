// vandara-setup: creates the data files of a new installation, in a directory or in a database,
// or copies a directory's data files into a database.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "data/files.h"
#include "data/install.h"
#include "storage/record_file.h"

namespace {
struct SetupCommand {
    std::string directory;
    std::string database;  // --database URI
    std::string copyFrom;  // --copy DIR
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
// Options followed by their value.
struct Valued {
    std::string_view name;
    std::string SetupCommand::*value;
};
constexpr Valued kValued[] = {
    {"--database", &SetupCommand::database},
    {"--copy", &SetupCommand::copyFrom},
};

SetupCommand parse(int argc, char** argv) {
    SetupCommand command;
    std::vector<std::string> directories;
    for (int i = 1; i < argc && command.error.empty(); ++i) {
        const std::string_view argument = argv[i];
        bool taken = false;
        for (const Flag& f : kFlags)
            if (argument == f.name) command.*f.flag = taken = true;
        for (const Valued& v : kValued) {
            if (argument != v.name) continue;
            taken = true;
            if (i + 1 >= argc || std::string_view(argv[i + 1]).empty() || !(command.*v.value).empty())
                command.error = std::string(argument) + " needs one value";
            else
                command.*v.value = argv[++i];
        }
        if (taken) continue;
        if (argument.starts_with("-"))
            command.error = "unknown option " + std::string(argument) + " (a directory so named is ./" +
                            std::string(argument) + ")";
        else
            directories.emplace_back(argument);
    }
    if (command.error.empty() && !command.help && !command.version) {
        if (!command.database.empty()) {
            if (!directories.empty()) command.error = "a directory or --database, not both";
        } else if (!command.copyFrom.empty()) {
            command.error = "--copy needs --database";
        } else if (directories.size() != 1) {
            command.error = "name one directory";
        } else {
            command.directory = directories.front();
        }
    }
    return command;
}

constexpr const char* kUsage =
    "usage: vandara-setup DIR\n"
    "       vandara-setup --database URI\n"
    "       vandara-setup --copy DIR --database URI\n"
    "\n"
    "Creates DIR when it is missing and the empty data files of a new installation in it:\n"
    "CONTROL.DAT (with its one record), USERS.DAT, ITEMS.DAT, MEMO.DAT and CAL.DAT, and the\n"
    "session log VANDARA.LOG unless there is one. Refuses to overwrite any data file. When the\n"
    "directory's group may write in it, the files are made readable and writable by that group\n"
    "too, for a BBS that runs doors as another user of it.\n"
    "\n"
    "With --database, the same as tables of a PostgreSQL database (URI: a libpq connection\n"
    "string or URI, as VANDARA_DATABASE gives it to the door), all made in one transaction. With\n"
    "--copy, the data files of DIR are copied into new tables instead, in one transaction.\n"
    "\n"
    "  --help, -h   this text\n"
    "  --version    the version\n";

int fail(const std::string& message) {
    std::fprintf(stderr, "vandara-setup: %s\n", message.c_str());
    return 1;
}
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
    // Why a database cannot be reached goes to the log: here that is the sysop's terminal.
    setenv("VANDARA_LOG", "stderr", 0);
    if (!command.copyFrom.empty()) {
        // A node writing the files has a moment to finish before the copy says they are in use.
        vandara::rt::setLockWait(std::chrono::seconds(2));
        const auto failure = vandara::copyDataFiles(command.copyFrom, command.database, [](const std::string& line) {
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        });
        if (failure) return fail(*failure);
        std::printf("the database now holds the data files of %s\n", command.copyFrom.c_str());
        return 0;
    }
    if (!command.database.empty()) {
        if (auto failure = vandara::installDatabase(command.database)) return fail(*failure);
        for (const auto& entry : vandara::files::openingOrder())
            std::printf("created %s in the database\n", entry.file.fileName().c_str());
        return 0;
    }
    const std::filesystem::path dir = command.directory;
    if (auto failure = vandara::installDataFiles(dir)) return fail(*failure);
    for (const auto& entry : vandara::files::openingOrder())
        std::printf("created %s\n", (dir / entry.file.fileName()).c_str());
    return 0;
}
