// FATALERROR: the message on the local screen, the console and the caller's line, the silent pause
// that lets them read it, and the end with status 1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "context/fatal_error.h"
#include "context/globals.h"
#include "control/control.h"
#include "platform/tone.h"
#include "support/caller_line_fixture.h"
#include "support/scripted_session.h"
#include "support/session_log_reader.h"
#include "support/temp_directory.h"

namespace vandara::test {
namespace {

class FatalError : public CallerLineTest {
protected:
    FatalError() {
        setenv("VANDARA_LOG", log.c_str(), 1);
        platform::setBell([this] { ++bells; });
        platform::setPause([this](int hundredths) { pauses.push_back(hundredths); });
    }
    ~FatalError() override {
        platform::setBell(nullptr);
        platform::setPause(nullptr);
        gisComPort = 1;
        unsetenv("VANDARA_LOG");
    }

    // The run's exit status and what it wrote to standard output.
    std::pair<int, std::string> fail(std::string message) {
        ::testing::internal::CaptureStdout();
        const int status = rt::runProgram([&] { FATALERROR(message); });
        return {status, ::testing::internal::GetCapturedStdout()};
    }

    TempDirectory logDirectory;
    const std::string log = logDirectory.file("VANDARA.LOG");
    int bells = 0;
    std::vector<int> pauses;
};

TEST_F(FatalError, ShowsTheMessageToBothAndWaitsSilentlyForTheCallerToReadIt) {
    const auto [status, out] = fail("UPDCAL - CREATES DUPLICATE KEY     ");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out, "UPDCAL - CREATES DUPLICATE KEY\n\r") << "without the trailing blanks";
    EXPECT_EQ(screenText(10, 1, 31), "UPDCAL - CREATES DUPLICATE KEY ") << screenDump();
    const std::string sent = "\x1b[2JUPDCAL - CREATES DUPLICATE KEY\n\r";
    EXPECT_EQ(far.receive(sent.size()), sent);
    EXPECT_EQ(pauses, std::vector<int>{250});
    EXPECT_EQ(bells, 0) << "a tone below 100 Hz makes no sound";
    EXPECT_EQ(loggedTexts(log, 0), std::vector<std::string>{"fatal error: UPDCAL - CREATES DUPLICATE KEY"});
}

// With no caller's line open and no local console nobody can read the message: no pause.
TEST_F(FatalError, DoesNotWaitWhenNobodyCanReadTheMessage) {
    gisComPort = 1;  // COM2, on no line
    const auto [status, out] = fail("MAIN - COM5 is an invalid port");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out, "MAIN - COM5 is an invalid port\n\r");
    EXPECT_TRUE(pauses.empty());
}

}  // namespace
}  // namespace vandara::test
