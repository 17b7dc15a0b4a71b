// Pass control is an exception unwinding to runProgram, which then runs the target procedure.
#include "control/control.h"

#include <utility>

namespace vandara::rt {

namespace {
Procedure exitProcedure;
bool exitStarted = false;
int status = 0;

// Runs a procedure and whatever control is passed to from inside it, until one returns.
void runPassing(Procedure procedure) {
    while (procedure) {
        try {
            Procedure current = std::move(procedure);
            procedure = nullptr;
            current();
        } catch (ControlPassed& passed) {
            procedure = std::move(passed.procedure);
        }
    }
}
}  // namespace

void passControl(Procedure procedure) { throw ControlPassed{std::move(procedure)}; }

void endProgram() { throw ControlPassed{}; }

void setExitProcedure(Procedure procedure) { exitProcedure = std::move(procedure); }

void runExitProcedure() {
    if (exitStarted) return;
    exitStarted = true;
    // An end caused inside the exit procedure (a pass of control) runs its target, then stops.
    runPassing(exitProcedure);
}

bool exitBegun() { return exitStarted; }

int runProgram(Procedure outermost) {
    exitStarted = false;
    status = 0;
    runPassing(std::move(outermost));
    runExitProcedure();
    return status;
}

void setExitStatus(int value) { status = value; }
int exitStatus() { return status; }

}  // namespace vandara::rt
