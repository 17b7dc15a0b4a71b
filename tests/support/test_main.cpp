// The test programs' main: each test's session log goes to a directory made for that test and
// removed after it, so no test leaves a log where it happens to run (the build tree, the checkout).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>

#include "support/temp_directory.h"

namespace {

class LogOfItsOwn : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        directory_.emplace();
        setenv("VANDARA_LOG", directory_->file("VANDARA.LOG").c_str(), 1);
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        unsetenv("VANDARA_LOG");
        directory_.reset();
    }

private:
    std::optional<vandara::test::TempDirectory> directory_;
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new LogOfItsOwn);
    return RUN_ALL_TESTS();
}
