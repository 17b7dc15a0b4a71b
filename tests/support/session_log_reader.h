// The session log as tests read it: each line's node, process, drop file and text.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vandara::test {

struct LogLine {
    int node = -1;  // -1: the line is not one the log writes
    pid_t pid = 0;
    std::string dropFile;  // the drop file field, its escapes undone; empty when the line has none
    std::string text;      // after the ": " that ends the fields, or the whole line when it is not one
};

std::vector<LogLine> readSessionLog(const std::filesystem::path& file);

// The texts of one node's lines (of one process, when given), in order; lines that are not the
// log's come as "malformed: " and the line, so a test comparing texts sees them.
std::vector<std::string> loggedTexts(const std::filesystem::path& file, int node,
                                     std::optional<pid_t> pid = std::nullopt);

// The session log of the running test in this process (support/test_main.cpp gives each test one
// of its own).
std::filesystem::path ownSessionLog();

// A quoted field's text, its escapes (\" \\ \xNN) undone; nothing when it is not one.
std::optional<std::string> unquoted(const std::string& field);

}  // namespace vandara::test
