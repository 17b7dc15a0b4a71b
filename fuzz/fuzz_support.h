// What the fuzz targets share: a check that stops the run as a crash naming itself, and a private
// directory for the files a target writes.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace vandara::fuzz {

[[noreturn]] inline void fail(const char* check, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, check);
    std::abort();
}

// A directory made under TMPDIR for the files of this run, removed when the run ends.
class ScratchDirectory {
public:
    ScratchDirectory() {
        const char* tmp = getenv("TMPDIR");
        path_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/vandara_fuzz.XXXXXX";
        if (!mkdtemp(path_.data())) fail("a scratch directory", __FILE__, __LINE__);
    }
    ~ScratchDirectory() { std::filesystem::remove_all(path_); }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    std::string file(const char* name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline std::string scratchFile(const char* name) {
    static const ScratchDirectory dir;
    return dir.file(name);
}

}  // namespace vandara::fuzz

#define REQUIRE(condition) ((condition) ? void() : ::vandara::fuzz::fail(#condition, __FILE__, __LINE__))
