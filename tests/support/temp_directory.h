// A fresh directory for one test's data files, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <string>

namespace vandara::test {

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
