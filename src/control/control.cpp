// Pass control is an exception unwinding to runProgram, which then runs the target procedure.
#include "control/control.h"

#include <utility>

#include "control/context.h"

namespace vandara::rt {

namespace {
ProgramState& program() { return context().program; }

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

void setExitProcedure(Procedure procedure) { program().exitProcedure = std::move(procedure); }

void runExitProcedure() {
    if (program().exitStarted) return;
    program().exitStarted = true;
    // An end caused inside the exit procedure (a pass of control) runs its target, then stops.
    runPassing(program().exitProcedure);
}

bool exitBegun() { return program().exitStarted; }

int runProgram(Procedure outermost) {
    program().exitStarted = false;
    program().status = 0;
    runPassing(std::move(outermost));
    runExitProcedure();
    return program().status;
}

void setExitStatus(int value) { program().status = value; }
int exitStatus() { return program().status; }

}  // namespace vandara::rt
