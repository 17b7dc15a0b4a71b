// The ordinary user of the tests, and the places that user can reach.
#include "support/ordinary_user.h"

#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <stdexcept>
#include <system_error>

#include "support/temp_directory.h"

namespace vandara::test {

namespace fs = std::filesystem;

namespace {
constexpr uid_t kNobody = 65534;

bool runningAsRoot() { return geteuid() == 0; }

// Others may pass through every directory from the root down to `path`.
bool othersPassThrough(const fs::path& path) {
    std::error_code error;
    fs::path at = fs::absolute(path, error);
    if (error) return false;
    for (;;) {
        struct stat st{};
        if (::stat(at.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH)) return false;
        if (at == at.root_path()) return true;
        at = at.parent_path();
    }
}

// The file's own mode lets others read it, and run it when its owner may.
bool othersMay(const std::string& file) {
    struct stat st{};
    return ::stat(file.c_str(), &st) == 0 && (st.st_mode & S_IROTH) && (!(st.st_mode & S_IXUSR) || (st.st_mode & S_IXOTH));
}

fs::path reachableBase() {
    std::error_code error;
    const fs::path own = fs::temp_directory_path(error);
    if (!runningAsRoot()) return own;
    for (const fs::path& candidate : {own, fs::path("/tmp"), fs::path("/var/tmp")})
        if (!candidate.empty() && othersPassThrough(candidate)) return candidate;
    throw std::runtime_error("no temporary directory that other users can reach");
}

// Copies of files the ordinary user could not reach, kept until the test program ends.
class Copies {
public:
    std::string of(const std::string& file) {
        auto [at, made] = copies_.try_emplace(file);
        if (!made) return at->second;
        const fs::path copy = directory_.path() / (std::to_string(copies_.size()) + "-" + fs::path(file).filename().string());
        std::error_code error;
        // A link spares copying a large binary, where its own mode lets others use it.
        if (!othersMay(file)) error = std::make_error_code(std::errc::permission_denied);
        else fs::create_hard_link(file, copy, error);
        if (error) {
            error.clear();
            fs::copy_file(file, copy, error);
            if (error) throw std::runtime_error("cannot copy " + file + ": " + error.message());
            ::chmod(copy.c_str(), 0755);
        }
        return at->second = copy.string();
    }

private:
    ReachableDirectory directory_;
    std::map<std::string, std::string> copies_;
};
}  // namespace

uid_t ordinaryUid() { return runningAsRoot() ? kNobody : geteuid(); }
gid_t ordinaryGid() { return runningAsRoot() ? kNobody : getegid(); }

std::string ordinaryUserName() {
    const passwd* entry = getpwuid(ordinaryUid());
    return entry ? entry->pw_name : "id " + std::to_string(ordinaryUid());
}

bool becomeOrdinaryUser() {
    if (!runningAsRoot()) return true;
    // root's own groups go too, or the child could still open what the group root may.
    return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0;
}

ReachableDirectory::ReachableDirectory() {
    std::string pattern = (reachableBase() / "vandara-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary directory");
    path_ = pattern;
    ::chmod(path_.c_str(), 0755);
}

ReachableDirectory::~ReachableDirectory() { removeTree(path_); }

void giveToOrdinaryUser(const fs::path& dir) {
    if (!runningAsRoot()) return;
    ::lchown(dir.c_str(), ordinaryUid(), ordinaryGid());
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        ::lchown(entry.path().c_str(), ordinaryUid(), ordinaryGid());
}

std::string reachableFile(const std::string& file) {
    if (!runningAsRoot() || (othersMay(file) && othersPassThrough(fs::path(file).parent_path()))) return file;
    static Copies copies;
    return copies.of(file);
}

std::string reachableLeakOptions() {
    const char* set = getenv("LSAN_OPTIONS");
    std::string options = set ? set : "";
    const std::string key = "suppressions=";
    const size_t at = options.find(key);
    if (at == std::string::npos) return options;
    const size_t start = at + key.size();
    const bool quoted = start < options.size() && options[start] == '\'';
    const size_t from = start + (quoted ? 1 : 0);
    const size_t end = options.find(quoted ? '\'' : ':', from);
    const size_t stop = end == std::string::npos ? options.size() : end;
    const std::string copy = reachableFile(options.substr(from, stop - from));
    return options.substr(0, from) + copy + options.substr(stop);
}

}  // namespace vandara::test
