// Temporary directories for tests.
#include "support/temp_directory.h"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

namespace vandara::test {

TempDirectory::TempDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vandara-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary directory");
    path_ = pattern;
}

TempDirectory::~TempDirectory() {
    std::error_code error;
    if (!previous_.empty()) std::filesystem::current_path(previous_, error);
    std::filesystem::remove_all(path_, error);
}

void TempDirectory::enter() {
    if (previous_.empty()) previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
}

}  // namespace vandara::test
