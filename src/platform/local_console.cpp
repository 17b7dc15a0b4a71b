// Interim: headless only, until the terminal renderer lands.
#include "platform/local_console.h"

namespace vandara::platform {

void startLocalConsole(ConsoleMode) {}
bool localConsoleActive() { return false; }
void presentScreen() {}
void stopLocalConsole() {}

}  // namespace vandara::platform
