// The directory is listed once; names are compared in lower case.
#include "session/drop_file_search.h"
#include "values/strings.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "control/errors.h"
#include "storage/text_file.h"

namespace vandara {

namespace {
namespace fs = std::filesystem;

DropFileKind kindOf(const fs::path& file) {
    return rt::lower(file.filename().string()) == "door32.sys" ? DropFileKind::Door32Sys : DropFileKind::DoorSys;
}

struct Candidate {
    fs::path path;
    fs::file_time_type written;
};

// The newest entry of the directory with this name in lower case.
std::optional<fs::path> newestNamed(const fs::path& dir, std::string_view lowerName) {
    std::optional<Candidate> best;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (rt::lower(it->path().filename().string()) != lowerName) continue;
        std::error_code timeError;
        const fs::file_time_type written = fs::last_write_time(it->path(), timeError);
        if (!best || (!timeError && written > best->written)) best = Candidate{it->path(), written};
    }
    if (!best) return std::nullopt;
    return best->path;
}

// The whole path, so the session log tells which node's file it was.
std::string wholePath(const fs::path& file) {
    std::error_code ec;
    const fs::path whole = fs::absolute(file, ec);
    return ec ? file.string() : whole.lexically_normal().string();
}
}  // namespace

DropFilePlace findDropFile(const std::string& argument) {
    std::error_code ec;
    if (!argument.empty() && !fs::is_directory(argument, ec)) return {wholePath(argument), argument, kindOf(argument)};
    const fs::path dir = argument.empty() ? fs::path(".") : fs::path(argument);
    // Shown as found: the bare name in the working directory, the whole path in another.
    const auto placeOf = [&](const fs::path& file) {
        const std::string shown = argument.empty() ? file.filename().string() : file.string();
        return DropFilePlace{wholePath(file), shown, kindOf(file)};
    };
    for (std::string_view name : {"door32.sys", "door.sys"})
        if (const std::optional<fs::path> found = newestNamed(dir, name)) return placeOf(*found);
    return placeOf(dir / "DOOR.SYS");
}

DropFileReading readDropFile(const DropFilePlace& place) {
    const std::optional<std::string> text = rt::readSmallFile(place.path, kDropFileLimit);
    if (!text)
        return {.settings = std::nullopt,
                .error = "MAIN - Error opening " + place.name + ": " + rt::errorText(),
                .traces = {}};
    return place.kind == DropFileKind::Door32Sys ? readDoor32Sys(*text) : readDoorSys(*text);
}

}  // namespace vandara
