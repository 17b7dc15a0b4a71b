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

}  // namespace vandara::platform
