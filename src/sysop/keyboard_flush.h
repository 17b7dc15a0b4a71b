// The keyboard-buffer flush of the system utilities.
#pragma once

namespace vandara::sysop {

// Throws away every keystroke waiting in the local keyboard buffer.
void flushKeyboardBuffer();

}  // namespace vandara::sysop
