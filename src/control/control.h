// Program control: the exit procedure that runs once at every end, passing control to a procedure
// (which abandons every active procedure and form), and the exit status.
#pragma once

#include <functional>

namespace vandara::rt {

using Procedure = std::function<void()>;

// Thrown by passControl and caught only by runProgram. Code that catches exceptions must let it
// through; forms restore their screens as it unwinds them.
struct ControlPassed {
    Procedure procedure;  // empty: nothing to run, the program just ends
};

// Abandons every active procedure and form and runs the procedure as the only one; when it
// returns, the program ends.
[[noreturn]] void passControl(Procedure procedure);

// Ends the program from any depth (a pass of control to nothing).
[[noreturn]] void endProgram();

// Names the procedure that runs once when the program ends, however it ends.
void setExitProcedure(Procedure procedure);

// Runs the exit procedure unless it has already run (or is running) in this program run.
void runExitProcedure();
// True once the exit procedure has begun.
bool exitBegun();

// Runs a whole program: the outermost procedure, then each procedure that control was passed to,
// then the exit procedure once. Returns the exit status.
int runProgram(Procedure outermost);

void setExitStatus(int status);
int exitStatus();

}  // namespace vandara::rt
