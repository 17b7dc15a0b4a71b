// chown(2) to the directory's group works for its owner when they belong to it, and for root.
#include "platform/file_group.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vandara::platform {

std::optional<std::string> shareWithDirectoryGroup(const std::filesystem::path& file) {
    std::filesystem::path dir = file.parent_path();
    if (dir.empty()) dir = ".";
    struct stat dirStat{}, fileStat{};
    if (::stat(dir.c_str(), &dirStat) != 0 || ::stat(file.c_str(), &fileStat) != 0)
        return "cannot look at " + file.string() + ": " + std::strerror(errno);
    if (!(dirStat.st_mode & S_IWGRP)) return std::nullopt;
    if (fileStat.st_gid != dirStat.st_gid && ::chown(file.c_str(), static_cast<uid_t>(-1), dirStat.st_gid) != 0)
        return "cannot give " + file.string() + " the directory's group: " + std::strerror(errno);
    if (::chmod(file.c_str(), (fileStat.st_mode & 07777) | S_IRGRP | S_IWGRP) != 0)
        return "cannot let the group write " + file.string() + ": " + std::strerror(errno);
    return std::nullopt;
}

}  // namespace vandara::platform
