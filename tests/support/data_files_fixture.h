// A freshly installed data directory as the current directory, with every data file open.
#pragma once

#include <gtest/gtest.h>

#include "data/files.h"
#include "data/install.h"
#include "data/records.h"
#include "runtime/errors.h"
#include "support/temp_directory.h"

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
        const auto failure = installDataFiles(dir.path());
        ASSERT_FALSE(failure) << *failure;
        openAll();
    }
    void TearDown() override { closeAll(); }

    static void openAll() {
        for (const auto& entry : files::openingOrder()) {
            entry.file.open();
            ASSERT_EQ(rt::errorCode(), 0) << entry.label << " - " << rt::errorText();
        }
    }
    static void closeAll() {
        for (const auto& entry : files::openingOrder()) entry.file.close();
    }

    TempDirectory dir;
};

}  // namespace vandara::test
