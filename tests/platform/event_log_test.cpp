// The session log shared by nodes: eight processes writing at once leave every line whole.
#include "platform/event_log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_directory.h"

namespace vandara::platform {
namespace {

TEST(EventLog, EightNodesWritingAtOnceLeaveEveryLineWhole) {
    constexpr int kNodes = 8;
    constexpr int kLines = 400;
    constexpr size_t kLength = 1500;  // several lines fill a page; none may be split by another's
    test::TempDirectory dir;
    const std::string log = dir.file("VANDARA.LOG");
    setenv("VANDARA_LOG", log.c_str(), 1);
    std::vector<std::unique_ptr<test::ChildProcess>> nodes;
    for (int node = 1; node <= kNodes; ++node)
        nodes.push_back(std::make_unique<test::ChildProcess>([node](test::ChildProcess& self) {
            setLogNode(node);
            self.receiveFromParent();  // all start together
            for (int i = 0; i < kLines; ++i) logEvent(std::string(kLength, static_cast<char>('a' + node)));
            return 0;
        }));
    for (auto& n : nodes) n->sendToChild(1);
    for (auto& n : nodes) EXPECT_EQ(n->wait(), 0);
    unsetenv("VANDARA_LOG");

    static const std::regex kLine(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d node (\d) pid \d+: ([a-z]+))");
    std::map<int, int> whole;
    std::ifstream in(log);
    int lines = 0;
    for (std::string line; std::getline(in, line); ++lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, kLine)) << "line " << lines << " is broken: " << line.substr(0, 80);
        const int node = std::stoi(m[1]);
        EXPECT_EQ(m[2].str(), std::string(kLength, static_cast<char>('a' + node))) << "line " << lines;
        ++whole[node];
    }
    EXPECT_EQ(lines, kNodes * kLines);
    for (int node = 1; node <= kNodes; ++node) EXPECT_EQ(whole[node], kLines) << "node " << node;
}

TEST(EventLog, ControlCharactersNeverReachTheLog) {
    test::TempDirectory dir;
    const std::string log = dir.file("x.log");
    setenv("VANDARA_LOG", log.c_str(), 1);
    logEvent("caller \"A\x1b[2J\nB\"");
    unsetenv("VANDARA_LOG");
    std::ifstream in(log);
    std::string line;
    std::getline(in, line);
    EXPECT_TRUE(line.ends_with(": caller \"A [2J B\"")) << line;
    EXPECT_FALSE(std::getline(in, line)) << "one event, one line";
}

}  // namespace
}  // namespace vandara::platform
