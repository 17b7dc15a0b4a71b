// Free memory from /proc/meminfo and the address-space limit, cached for a second because the
// local idle procedure asks on every keyboard poll.
#include "platform/free_memory.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace vandara::platform {

namespace {
int64_t readMemAvailable() {
    std::FILE* f = std::fopen("/proc/meminfo", "r");
    if (!f) return 0;
    char line[256];
    int64_t kib = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "MemAvailable: %ld kB", &kib) == 1) break;
    std::fclose(f);
    return kib * 1024;
}

int64_t addressSpaceLeft() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return INT64_MAX;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return INT64_MAX;
    long pages = 0;
    const int got = std::fscanf(f, "%ld", &pages);
    std::fclose(f);
    if (got != 1) return INT64_MAX;
    const int64_t used = int64_t{pages} * 4096;
    return std::max<int64_t>(0, static_cast<int64_t>(limit.rlim_cur) - used);
}
}  // namespace

int64_t freeMemoryBytes() {
    static int64_t cached = -1;
    static std::chrono::steady_clock::time_point measured;
    const auto now = std::chrono::steady_clock::now();
    if (cached < 0 || now - measured >= std::chrono::seconds(1)) {
        cached = std::min(readMemAvailable(), addressSpaceLeft());
        measured = now;
    }
    return cached;
}

}  // namespace vandara::platform
