// The engines a record file runs on, for tests that run on each, and a place of its own on the
// test server for one test's files: a fresh schema, set as VANDARA_DATABASE while it lives.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace vandara::test {

enum class Engine { Sqlite, Postgres };

inline auto everyEngine() { return ::testing::Values(Engine::Sqlite, Engine::Postgres); }
std::string engineName(const ::testing::TestParamInfo<Engine>& info);  // "SQLite", "PostgreSQL"

// The test server's connection string, from VANDARA_TEST_DATABASE (scripts/test starts a server
// and sets it); empty when it is not set.
std::string testServer();

// The first value of a statement's answer (empty when it has none), run on a connection of its own
// to `setting`; a failure is a test failure.
std::string sqlValue(const std::string& setting, const std::string& statement);

class TestSchema {
public:
    // Makes the schema; on failure (no test server, none reachable) failure() says why.
    TestSchema();
    // Drops it with everything in it and unsets VANDARA_DATABASE.
    ~TestSchema();
    TestSchema(const TestSchema&) = delete;
    TestSchema& operator=(const TestSchema&) = delete;

    const std::string& failure() const { return failure_; }
    const std::string& name() const { return name_; }
    // A connection string of the test server with the schema first in its search path, as
    // `user` (the server's owner when empty).
    std::string setting(const std::string& user = {}) const;
    // Runs SQL in the schema as the server's owner; the first value of its result ("" when none).
    // An error fails the test.
    std::string sql(const std::string& statement) const;

private:
    std::string name_;
    std::string failure_;
};

}  // namespace vandara::test
