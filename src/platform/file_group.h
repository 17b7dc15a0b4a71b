// Data files shared by the users of a BBS: one user sets them up, and the BBS may run its doors as
// another user of the same group.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vandara::platform {

// When the file's directory may be written by its group, gives the file that group and lets the
// group read and write it. Returns what went wrong, or nothing.
std::optional<std::string> shareWithDirectoryGroup(const std::filesystem::path& file);

// What keeps the user the program runs as from writing the file, as a sentence for the sysop: the
// file's own mode or owner ("CONTROL.DAT cannot be written by user sbbs: ..."), or its directory
// when that is what stands in the way (a file to be made, or one with files to be made beside it,
// as SQLite makes its journals). Empty when neither does.
std::string writeObstacle(const std::filesystem::path& file, bool makesFilesBeside);

}  // namespace vandara::platform
