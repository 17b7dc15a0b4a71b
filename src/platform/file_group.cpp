// chown(2) to the directory's group works for its owner when they belong to it, and for root.
#include "platform/file_group.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/settings.h"

namespace vandara::platform {

namespace {
std::filesystem::path directoryOf(const std::filesystem::path& file) {
    const std::filesystem::path dir = file.parent_path();
    return dir.empty() ? "." : dir;
}

// Asked with the effective ids, as the program opens its files.
bool mayAccess(const std::filesystem::path& path, int mode) {
    return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

// The directory's whole path, which a sysop can look up (not ".").
std::string shownDirectory(const std::filesystem::path& dir) {
    std::error_code ec;
    std::string shown = std::filesystem::absolute(dir, ec).lexically_normal().string();
    if (ec) return dir.string();
    if (shown.size() > 1 && shown.back() == '/') shown.pop_back();
    return shown;
}
}  // namespace

std::optional<std::string> shareWithDirectoryGroup(const std::filesystem::path& file) {
    const std::filesystem::path dir = directoryOf(file);
    struct stat dirStat {
    }, fileStat{};
    if (::stat(dir.c_str(), &dirStat) != 0 || ::stat(file.c_str(), &fileStat) != 0)
        return "cannot look at " + file.string() + ": " + std::strerror(errno);
    if (!(dirStat.st_mode & S_IWGRP)) return std::nullopt;
    if (fileStat.st_gid != dirStat.st_gid && ::chown(file.c_str(), static_cast<uid_t>(-1), dirStat.st_gid) != 0)
        return "cannot give " + file.string() + " the directory's group: " + std::strerror(errno);
    if (::chmod(file.c_str(), (fileStat.st_mode & 07777) | S_IRGRP | S_IWGRP) != 0)
        return "cannot let the group write " + file.string() + ": " + std::strerror(errno);
    return std::nullopt;
}

std::string writeObstacle(const std::filesystem::path& file, bool makesFilesBeside) {
    const bool exists = mayAccess(file, F_OK);
    if (exists && !mayAccess(file, W_OK))
        return file.string() + " cannot be written by user " + runningUser() +
               ": check the file's owner and permissions";
    const std::filesystem::path dir = directoryOf(file);
    if ((!exists || makesFilesBeside) && !mayAccess(dir, W_OK | X_OK))
        return "The directory " + shownDirectory(dir) + " cannot be written by user " + runningUser() +
               ": check the directory's owner and permissions";
    return "";
}

}  // namespace vandara::platform
