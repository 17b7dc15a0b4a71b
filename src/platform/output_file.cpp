// The link rule for the program's output files, on lstat and readlink, one link at a time.
#include "platform/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>

namespace vandara::platform {

namespace {
constexpr int kMostLinks = 40;  // as many as the system follows in one path

std::mutex tellLock;
std::set<std::string> toldNames;
std::vector<std::string> toTell;

bool mayFollow(const struct stat& link) { return link.st_uid == ::geteuid() || link.st_uid == 0; }
}  // namespace

OutputPath outputPath(const std::string& name) {
    std::string at = name;
    for (int links = 0; links < kMostLinks; ++links) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {at, {}};
        if (!mayFollow(st)) return {at, at};
        char target[PATH_MAX];
        const ssize_t n = ::readlink(at.c_str(), target, sizeof target);
        if (n <= 0 || n == static_cast<ssize_t>(sizeof target)) return {at, {}};
        const std::string to(target, static_cast<size_t>(n));
        const size_t slash = at.rfind('/');
        if (to.front() == '/' || slash == std::string::npos) {
            at = to;
        } else {
            at.erase(slash + 1);
            at += to;
        }
    }
    return {at, {}};  // a loop of links: opening the file says so
}

std::string refusalText(const std::string& name, const std::string& refused) {
    return "LINK OF ANOTHER USER NOT FOLLOWED" + (refused == name ? std::string() : ": " + refused);
}

int openToAppend(const std::string& name, mode_t mode, std::string& refused) {
    const OutputPath out = outputPath(name);
    if (!out.refused.empty()) {
        refused = out.refused;
        errno = EPERM;
        return -1;
    }
    // A link put at the name after the look is not followed either.
    return ::open(out.path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode);
}

void tellRefusalAtEnd(const std::string& name, const std::string& refused) {
    std::lock_guard guard(tellLock);
    if (toldNames.insert(name).second) toTell.push_back(name + " - " + refusalText(name, refused));
}

std::vector<std::string> takeRefusalsToTell() {
    std::lock_guard guard(tellLock);
    std::vector<std::string> messages;
    messages.swap(toTell);
    return messages;
}

}  // namespace vandara::platform
