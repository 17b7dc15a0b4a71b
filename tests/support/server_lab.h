// A PostgreSQL server of a test's own with the faults of a board's network and servers: a link
// that can be cut, a server that can be killed and started again, a standby that takes over
// (support/server_lab does the work). Made in a new temporary directory, removed at the end.
#pragma once

#include <string>
#include <vector>

namespace vandara::test {

class ServerLab {
public:
    struct Options {
        int networkDelayMs = -1;  // the nodes reach the server over a link this slow each way; -1: no link
        bool standby = false;     // a synchronous standby beside the primary
    };
    explicit ServerLab(Options options);
    ~ServerLab();
    ServerLab(const ServerLab&) = delete;
    ServerLab& operator=(const ServerLab&) = delete;

    // Why it could not be made; `unavailable` when this machine cannot make network namespaces
    // (the test is skipped then).
    const std::string& failure() const { return failure_; }
    bool unavailable() const { return unavailable_; }

    std::string sqlSetting() const { return sql_; }     // for the test itself, on a Unix socket
    std::string nodeSetting() const { return nodes_; }  // for the nodes
    // The program and first arguments that run a node where the nodes are.
    std::string program() const;
    std::vector<std::string> runAsNode(const std::string& binary) const;

    // A forked child (one thread) joins the nodes' namespaces, so that it is a node; false when it
    // cannot.
    bool enterAsNode() const;

    void cut(bool answersOnly = false) const;  // the link drops every packet, or only the server's
    void mend() const;
    void killPrimary() const;
    void restartPrimary() const;
    void promoteStandby() const;

    // SQL on the server as its owner; the first value of its result ("" when none). An error
    // fails the test.
    std::string sql(const std::string& statement) const;

private:
    void run(const std::vector<std::string>& arguments) const;

    std::string dir_;
    std::string sql_, nodes_;
    std::string failure_;
    bool unavailable_ = false;
};

}  // namespace vandara::test
