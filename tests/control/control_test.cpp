// The exit procedure runs once at every end; passing control abandons everything active.
#include "control/control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vandara::rt {
namespace {

// Each test logs its steps in the order they ran, so comparing the whole vector checks order and
// count at once.
class Control : public ::testing::Test {
protected:
    // The procedures set here capture test locals and the fixture's log by reference, so none may
    // stay set for a later run to call.
    void TearDown() override { setExitProcedure(nullptr); }
    std::vector<std::string> log;
};

TEST_F(Control, ExitProcedureRunsOnceAfterANormalReturn) {
    setExitProcedure([&] { log.push_back("done"); });
    EXPECT_EQ(runProgram([&] { log.push_back("main"); }), 0);
    // runProgram has already run the procedure at its end, so this second call must add no further
    // "done".
    runExitProcedure();
    EXPECT_EQ(log, (std::vector<std::string>{"main", "done"}));
}

TEST_F(Control, PassControlAbandonsEveryActiveProcedure) {
    setExitProcedure([&] { log.push_back("done"); });
    struct Guard {  // an open window: restores what was beneath as it is abandoned
        std::vector<std::string>& log;
        ~Guard() { log.push_back("restored"); }
    };
    runProgram([&] {
        Guard outer{log};
        [&] {
            Guard inner{log};
            // Both guards are destroyed before the new procedure starts, inner then outer, so the
            // two "restored" entries come ahead of "quit".
            passControl([&] { log.push_back("quit"); });
        }();
        log.push_back("never");
    });
    EXPECT_EQ(log, (std::vector<std::string>{"restored", "restored", "quit", "done"}));
}

TEST_F(Control, AnEndCausedInsideTheExitProcedureDoesNotRunItAgain) {
    int runs = 0;
    setExitProcedure([&] {
        ++runs;
        // The procedure handed over still runs, but the end that follows it must not start the
        // exit procedure again: runs stays at 1.
        passControl([&] { log.push_back("quit"); });
    });
    runProgram([] { endProgram(); });
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"quit"}));
}

TEST_F(Control, ExitStatusIsTheProgramsResult) {
    EXPECT_EQ(runProgram([] {
        setExitStatus(1);
        endProgram();
    }), 1);
    EXPECT_EQ(runProgram([] {}), 0) << "every run starts at 0";
}

}  // namespace
}  // namespace vandara::rt
