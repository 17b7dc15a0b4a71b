// vandara: the calendar door.
#include <cstdio>
#include <exception>
#include <string>

#include "platform/clock.h"
#include "platform/local_console.h"
#include "platform/settings.h"
#include "platform/signals.h"
#include "runtime/control.h"
#include "runtime/direct_output.h"
#include "runtime/keyboard.h"

using namespace vandara;

namespace {
// Interim session until the program frame lands: shows the keycodes of the keys pressed.
void interimSession() {
    rt::setColor(15, 1);
    rt::clearScreen();
    rt::showText(1, 2, "Vandara - keyboard check. Press keys; Esc ends.");
    for (int row = 3;; row = row < 23 ? row + 1 : 3) {
        const int code = rt::waitKey();
        rt::showText(row, 2, "keycode " + std::to_string(code) + "        ");
        if (code == rt::key::Esc) return;
    }
}
}  // namespace

int main() {
    platform::installSignalHandlers();
    if (auto error = platform::clock().configure(platform::setting("VANDARA_CLOCK"))) {
        std::fprintf(stderr, "vandara: %s\n", error->c_str());
        return 1;
    }
    platform::startLocalConsole(platform::ConsoleMode::Automatic);
    int status = 0;
    try {
        status = rt::runProgram(interimSession);
    } catch (const std::exception& e) {
        platform::stopLocalConsole();
        std::fprintf(stderr, "vandara: %s\n", e.what());
        return 2;
    }
    platform::stopLocalConsole();
    return status;
}
