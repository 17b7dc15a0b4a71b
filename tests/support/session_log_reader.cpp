// "YYYY-MM-DD HH:MM:SS node N pid P: text", one a line.
#include "support/session_log_reader.h"

#include <fstream>
#include <regex>

namespace vandara::test {

std::vector<LogLine> readSessionLog(const std::filesystem::path& file) {
    static const std::regex kLine(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d node (\d+) pid (\d+): (.*))");
    std::vector<LogLine> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_match(line, m, kLine))
            lines.push_back({std::stoi(m[1]), static_cast<pid_t>(std::stol(m[2])), m[3]});
        else
            lines.push_back({-1, 0, line});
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
