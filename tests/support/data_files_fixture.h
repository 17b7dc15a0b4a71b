// A freshly installed data directory as the current directory, with every data file open: SQLite
// files there, or (OnEachEngine) on PostgreSQL tables in a schema of the test's own, the
// directory still the current one for what the program writes beside them.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "control/errors.h"
#include "data/files.h"
#include "data/install.h"
#include "data/records.h"
#include "support/temp_directory.h"
#include "support/test_database.h"

namespace vandara::test {

// For another node (a child process): every data file opened; false when one would not open.
inline bool openedAll() {
    for (const auto& entry : files::openingOrder()) {
        entry.file.open();
        if (rt::errorCode() != 0) return false;
    }
    return true;
}

class DataFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.enter();
        ASSERT_NO_FATAL_FAILURE(install());
        openAll();
    }
    void TearDown() override {
        closeAll();
        schema.reset();
    }

    virtual Engine engine() const { return Engine::Sqlite; }

    // The data files as vandara-setup makes them, on the test's engine.
    void install() {
        if (engine() == Engine::Postgres) {
            schema.emplace();
            ASSERT_EQ(schema->failure(), "");
            const auto failure = installDatabase(schema->setting());
            ASSERT_FALSE(failure) << *failure;
            return;
        }
        const auto failure = installDataFiles(dir.path());
        ASSERT_FALSE(failure) << *failure;
    }

    static void openAll() {
        for (const auto& entry : files::openingOrder()) {
            entry.file.open();
            ASSERT_EQ(rt::errorCode(), 0) << entry.label << " - " << rt::errorText();
        }
    }
    static void closeAll() {
        for (const auto& entry : files::openingOrder()) entry.file.close();
    }

    std::optional<TestSchema> schema;
    TempDirectory dir;
};

// A fixture of data files run once on each engine (the test's parameter).
template <class Fixture>
class OnEachEngine : public Fixture, public ::testing::WithParamInterface<Engine> {
protected:
    Engine engine() const override { return GetParam(); }
};

}  // namespace vandara::test
