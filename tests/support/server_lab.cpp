// The test's own server, through the server_lab script.
#include "support/server_lab.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <sched.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "support/test_database.h"

namespace vandara::test {

namespace {

// Runs the script with its arguments; its status and what it printed (standard error too).
int script(const std::vector<std::string>& arguments, std::string& output) {
    std::string command = VANDARA_SERVER_LAB;
    for (const std::string& argument : arguments) {
        command += " '";
        for (char c : argument) command += c == '\'' ? std::string("'\\''") : std::string(1, c);
        command += "'";
    }
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    char chunk[512];
    while (size_t n = fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string valueOf(const std::string& text, const std::string& name) {
    const size_t at = text.find(name + "=");
    if (at == std::string::npos) return "";
    const size_t from = at + name.size() + 1;
    return text.substr(from, text.find('\n', from) - from);
}

}  // namespace

ServerLab::ServerLab(Options options) {
    // Under /tmp: a socket's path has room for about 100 bytes, and the user postgres must reach it.
    char pattern[] = "/tmp/vandara-lab.XXXXXX";
    if (!mkdtemp(pattern)) {
        failure_ = "cannot make a directory for the server";
        return;
    }
    rmdir(pattern);
    dir_ = pattern;
    std::vector<std::string> arguments{"start", dir_};
    if (options.networkDelayMs >= 0) arguments.insert(arguments.end(), {"--network", std::to_string(options.networkDelayMs)});
    if (options.standby) arguments.push_back("--standby");
    std::string output;
    const int status = script(arguments, output);
    if (status != 0) {
        failure_ = output.empty() ? "server_lab failed" : output;
        unavailable_ = status == 3;
        return;
    }
    sql_ = valueOf(output, "sql");
    nodes_ = valueOf(output, "nodes");
}

ServerLab::~ServerLab() {
    if (dir_.empty()) return;
    std::string output;
    script({"stop", dir_}, output);
}

std::string ServerLab::program() const { return VANDARA_SERVER_LAB; }

std::vector<std::string> ServerLab::runAsNode(const std::string& binary) const { return {"run", dir_, binary}; }

bool ServerLab::enterAsNode() const {
    std::ifstream pidFile(dir_ + "/nodes.pid");
    std::string pid;
    if (!(pidFile >> pid)) return true;  // no namespace: the nodes are where the test is
    const auto join = [&](const char* kind, int type) {
        const int fd = open(("/proc/" + pid + "/ns/" + kind).c_str(), O_RDONLY | O_CLOEXEC);
        const bool joined = fd >= 0 && setns(fd, type) == 0;
        if (fd >= 0) close(fd);
        return joined;
    };
    if (geteuid() != 0 && !join("user", CLONE_NEWUSER)) return false;
    return join("net", CLONE_NEWNET);
}

void ServerLab::run(const std::vector<std::string>& arguments) const {
    std::vector<std::string> all{arguments[0], dir_};
    all.insert(all.end(), arguments.begin() + 1, arguments.end());
    std::string output;
    EXPECT_EQ(script(all, output), 0) << output;
}

void ServerLab::cut(bool answersOnly) const {
    if (answersOnly)
        run({"cut", "answers"});
    else
        run({"cut"});
}
void ServerLab::mend() const { run({"mend"}); }
void ServerLab::killPrimary() const { run({"kill", "primary"}); }
void ServerLab::restartPrimary() const { run({"restart", "primary"}); }
void ServerLab::promoteStandby() const { run({"promote"}); }

std::string ServerLab::sql(const std::string& statement) const { return sqlValue(sql_, statement); }

}  // namespace vandara::test
