// Temporary directories for tests.
#include "support/temp_directory.h"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

namespace vandara::test {

void removeTree(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(dir, error))) return;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, error);
    for (auto entry = fs::recursive_directory_iterator(dir, error); !error && entry != fs::recursive_directory_iterator();
         entry.increment(error))
        if (entry->is_directory(error) && !entry->is_symlink(error))
            fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(dir, error);
}

TempDirectory::TempDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vandara-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary directory");
    path_ = pattern;
}

TempDirectory::~TempDirectory() {
    std::error_code error;
    if (!previous_.empty()) std::filesystem::current_path(previous_, error);
    removeTree(path_);
}

void TempDirectory::enter() {
    if (previous_.empty()) previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
}

}  // namespace vandara::test
