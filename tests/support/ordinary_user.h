// A child run as an ordinary user, so that file permissions bind it even when the tests run as
// root, with the program and the directories it works in where that user can reach them, wherever
// the checkout and TMPDIR are (a 0700 home or `mktemp -d` closes everything below it to others).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace vandara::test {

// Who such a child runs as: nobody (65534) when the tests run as root, else the tests' own user.
uid_t ordinaryUid();
gid_t ordinaryGid();
std::string ordinaryUserName();

// Makes the calling process the ordinary user; for a child, before it touches a file. False when
// it cannot.
bool becomeOrdinaryUser();

// A fresh directory the ordinary user can reach and write, removed with all in it afterwards: under
// TMPDIR when every directory on the way lets others through, else under the system's own /tmp or
// /var/tmp.
class ReachableDirectory {
public:
    ReachableDirectory();
    ~ReachableDirectory();
    ReachableDirectory(const ReachableDirectory&) = delete;
    ReachableDirectory& operator=(const ReachableDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Gives a directory and everything in it to the ordinary user, as a BBS user's own data directory.
void giveToOrdinaryUser(const std::filesystem::path& dir);

// A path of `file` (a program, a file it reads) that the ordinary user may read and run: the file
// itself when they can reach it, else a copy kept for the rest of the test program.
std::string reachableFile(const std::string& file);

// LSAN_OPTIONS with its suppressions file at a path the ordinary user can read.
std::string reachableLeakOptions();

}  // namespace vandara::test
