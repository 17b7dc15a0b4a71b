// A fresh directory for one test's data files, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <string>

namespace vandara::test {

// Removes `dir` and everything in it, directories a test made read-only included (their
// permissions bind a test run by an ordinary user, and would keep what is in them behind).
void removeTree(const std::filesystem::path& dir);

class TempDirectory {
public:
    TempDirectory();   // made under the system's temporary directory
    ~TempDirectory();  // removes it; goes back to the previous directory if enter() was used
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // Makes it the current directory, where the program looks for its data files.
    void enter();

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

}  // namespace vandara::test
