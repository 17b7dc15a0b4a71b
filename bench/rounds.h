// Benchmark rounds: the two sides of a comparison take turns, so that drift in the machine's pace
// (the disk, the cache, other work) falls on both alike, and each figure is told as the least,
// the median and the greatest of its rounds.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace vandara::bench {

struct Spread {
    double min = 0, median = 0, max = 0;
};

inline Spread spreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    if (values.empty()) return {};
    return {values.front(), values[values.size() / 2], values.back()};
}

// "12.3 (11.9-13.0)": the median, then the least and the greatest.
inline std::string text(const Spread& s, const char* format = "%.2f") {
    char median[32], low[32], high[32];
    std::snprintf(median, sizeof median, format, s.median);
    std::snprintf(low, sizeof low, format, s.min);
    std::snprintf(high, sizeof high, format, s.max);
    return std::string(median) + " (" + low + "-" + high + ")";
}

struct Comparison {
    Spread ours, plain, ratio;  // the ratio of each round's pair
};

// Each side's figure once per round, ours first in even rounds and second in odd ones.
inline Comparison compare(int rounds, const std::function<double()>& ours, const std::function<double()>& plain) {
    std::vector<double> a, b, ratio;
    for (int round = 0; round < rounds; ++round) {
        double x, y;
        if (round % 2 == 0) {
            x = ours();
            y = plain();
        } else {
            y = plain();
            x = ours();
        }
        a.push_back(x);
        b.push_back(y);
        ratio.push_back(x / y);
    }
    return {spreadOf(a), spreadOf(b), spreadOf(ratio)};
}

// Mean time of one call in microseconds over `calls` calls.
inline double microsecondsPerCall(int calls, const std::function<void(int)>& call) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) call(i);
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / calls;
}

inline double secondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline void tableHeader(const char* unit, const char* plainSide) {
    std::printf("| %-46s | %-24s | %-24s | %-20s |\n", unit, "Vandara", plainSide, "ratio");
    std::printf("|%s|%s|%s|%s|\n", std::string(48, '-').c_str(), std::string(26, '-').c_str(),
                std::string(26, '-').c_str(), std::string(22, '-').c_str());
}

inline void tableRow(const std::string& what, const Comparison& c, const char* format = "%.2f") {
    std::printf("| %-46s | %-24s | %-24s | %-20s |\n", what.c_str(), text(c.ours, format).c_str(),
                text(c.plain, format).c_str(), text(c.ratio).c_str());
    std::fflush(stdout);
}

}  // namespace vandara::bench
