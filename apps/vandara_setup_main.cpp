// vandara-setup: creates the data files of a new installation, in a directory or in a database,
// or copies a directory's data files into a database.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "data/files.h"
#include "data/install.h"

namespace {

constexpr const char* kUsage =
    "usage: vandara-setup DIR\n"
    "       vandara-setup --database URI\n"
    "       vandara-setup --copy DIR --database URI\n";

struct Request {
    std::optional<std::string> dir, database, copyFrom;
};

// The arguments, or nothing when they are not one of the three forms.
std::optional<Request> parse(int argc, char** argv) {
    Request request;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        auto value = [&](std::optional<std::string>& into) {
            if (into || i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        if (argument == "--database") {
            if (!value(request.database)) return std::nullopt;
        } else if (argument == "--copy") {
            if (!value(request.copyFrom)) return std::nullopt;
        } else if (argument.starts_with("--") || request.dir) {
            return std::nullopt;
        } else {
            request.dir = argument;
        }
    }
    const bool files = request.dir && !request.database && !request.copyFrom;
    const bool database = request.database && !request.dir;
    if (!files && !database) return std::nullopt;
    return request;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "vandara-setup: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Request> request = parse(argc, argv);
    if (!request) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Why a database cannot be reached goes to the log: here that is the sysop's terminal.
    setenv("VANDARA_LOG", "stderr", 0);
    if (request->copyFrom) {
        const auto failure = vandara::copyDataFiles(*request->copyFrom, *request->database, [](const std::string& line) {
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        });
        if (failure) return fail(*failure);
        std::printf("the database now holds the data files of %s\n", request->copyFrom->c_str());
        return 0;
    }
    if (request->database) {
        if (auto failure = vandara::installDatabase(*request->database)) return fail(*failure);
        for (const auto& entry : vandara::files::openingOrder())
            std::printf("created %s in the database\n", entry.file.fileName().c_str());
        return 0;
    }
    const std::filesystem::path dir = *request->dir;
    if (auto failure = vandara::installDataFiles(dir)) return fail(*failure);
    for (const auto& entry : vandara::files::openingOrder())
        std::printf("created %s\n", (dir / entry.file.fileName()).c_str());
    return 0;
}
