// Schemas of their own on the test server, one per test, so that tests run side by side.
#include "support/test_database.h"

#include <libpq-fe.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>

namespace vandara::test {

namespace {

std::atomic<int> schemasMade{0};

// A value as a libpq keyword/value pair quotes it.
std::string quotedValue(const std::string& value) {
    std::string out = "'";
    for (char c : value) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

using Connection = std::unique_ptr<PGconn, decltype(&PQfinish)>;

Connection connectTo(const std::string& setting) {
    Connection connection(PQconnectdb(setting.c_str()), &PQfinish);
    PQsetNoticeProcessor(
        connection.get(), [](void*, const char*) {}, nullptr);
    return connection;
}

}  // namespace

std::string engineName(const ::testing::TestParamInfo<Engine>& info) {
    return info.param == Engine::Sqlite ? "SQLite" : "PostgreSQL";
}

std::string testServer() {
    const char* value = std::getenv("VANDARA_TEST_DATABASE");
    return value ? value : "";
}

TestSchema::TestSchema() {
    if (testServer().empty()) {
        failure_ =
            "VANDARA_TEST_DATABASE is not set: the PostgreSQL tests need a server. Run them with scripts/test, "
            "which starts one for them (see the README for doing it by hand).";
        return;
    }
    name_ = "vandara_test_" + std::to_string(getpid()) + "_" + std::to_string(++schemasMade);
    Connection connection = connectTo(testServer());
    if (PQstatus(connection.get()) != CONNECTION_OK) {
        failure_ =
            "cannot reach the test server (VANDARA_TEST_DATABASE): " + std::string(PQerrorMessage(connection.get()));
        return;
    }
    const std::string make = "DROP SCHEMA IF EXISTS " + name_ + " CASCADE; CREATE SCHEMA " + name_;
    PGresult* result = PQexec(connection.get(), make.c_str());
    if (PQresultStatus(result) != PGRES_COMMAND_OK)
        failure_ = "cannot make a schema: " + std::string(PQresultErrorMessage(result));
    PQclear(result);
    if (failure_.empty()) setenv("VANDARA_DATABASE", setting().c_str(), 1);
}

TestSchema::~TestSchema() {
    unsetenv("VANDARA_DATABASE");
    if (name_.empty() || testServer().empty()) return;
    Connection connection = connectTo(testServer());
    const std::string drop = "DROP SCHEMA IF EXISTS " + name_ + " CASCADE";
    PQclear(PQexec(connection.get(), drop.c_str()));
}

std::string TestSchema::setting(const std::string& user) const {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(testServer().c_str(), &error);
    if (!options) {
        PQfreemem(error);
        return testServer();
    }
    std::string text, extra;
    for (const PQconninfoOption* option = options; option->keyword; ++option) {
        if (!option->val) continue;
        const std::string keyword = option->keyword;
        if (keyword == "options") {
            extra = std::string(option->val) + " ";
        } else if (keyword != "user" || user.empty()) {
            text += keyword + "=" + quotedValue(option->val) + " ";
        }
    }
    PQconninfoFree(options);
    if (!user.empty()) text += "user=" + quotedValue(user) + " ";
    return text + "options=" + quotedValue(extra + "-c search_path=" + name_);
}

std::string TestSchema::sql(const std::string& statement) const { return sqlValue(setting(), statement); }

std::string sqlValue(const std::string& setting, const std::string& statement) {
    Connection connection = connectTo(setting);
    PGresult* result = PQexec(connection.get(), statement.c_str());
    const ExecStatusType status = PQresultStatus(result);
    std::string value;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        ADD_FAILURE() << statement << ": " << PQresultErrorMessage(result);
    else if (PQntuples(result) > 0 && PQnfields(result) > 0)
        value = PQgetvalue(result, 0, 0);
    PQclear(result);
    return value;
}

}  // namespace vandara::test
