// SQLite's own check of a data file, as a sysop would run it after a crash or a full disk.
#pragma once

#include <string>

namespace vandara::test {

// "ok" for a sound file; otherwise what SQLite found (or that the file could not be read).
std::string integrityCheck(const std::string& path);

}  // namespace vandara::test
