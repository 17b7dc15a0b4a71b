// 'YYYY-MM-DD HH:MM:SS node N pid P[ drop file "PATH"]: text', one a line.
#include "support/session_log_reader.h"

#include <cstdlib>
#include <fstream>
#include <regex>

namespace vandara::test {

std::optional<std::string> unquoted(const std::string& field) {
    if (field.size() < 2 || field.front() != '"' || field.back() != '"') return std::nullopt;
    std::string text;
    for (size_t i = 1; i + 1 < field.size(); ++i) {
        if (field[i] == '"') return std::nullopt;
        if (field[i] != '\\') {
            text += field[i];
            continue;
        }
        if (++i + 1 >= field.size()) return std::nullopt;
        if (field[i] == 'x' && i + 3 < field.size()) {
            text += static_cast<char>(std::stoi(field.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else if (field[i] == '"' || field[i] == '\\') {
            text += field[i];
        } else {
            return std::nullopt;
        }
    }
    return text;
}

std::filesystem::path ownSessionLog() {
    const char* log = std::getenv("VANDARA_LOG");
    return log && *log ? log : "VANDARA.LOG";
}

std::vector<LogLine> readSessionLog(const std::filesystem::path& file) {
    static const std::regex kLine(
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d node (\d+) pid (\d+)(?: drop file ("(?:[^"\\]|\\.)*"))?: (.*))");
    std::vector<LogLine> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_match(line, m, kLine))
            lines.push_back({std::stoi(m[1]), static_cast<pid_t>(std::stol(m[2])),
                             m[3].matched ? unquoted(m[3]).value_or("malformed: " + m[3].str()) : "", m[4]});
        else
            lines.push_back({-1, 0, "", line});
    }
    return lines;
}

std::vector<std::string> loggedTexts(const std::filesystem::path& file, int node, std::optional<pid_t> pid) {
    std::vector<std::string> texts;
    for (const LogLine& l : readSessionLog(file)) {
        if (l.node < 0)
            texts.push_back("malformed: " + l.text);
        else if (l.node == node && (!pid || l.pid == *pid))
            texts.push_back(l.text);
    }
    return texts;
}

}  // namespace vandara::test
