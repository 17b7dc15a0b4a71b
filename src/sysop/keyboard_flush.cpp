// The local keyboard buffer is the runtime's keyboard queue.
#include "sysop/keyboard_flush.h"

#include "forms/keyboard.h"

namespace vandara::sysop {

void flushKeyboardBuffer() { rt::flushKeys(); }

}  // namespace vandara::sysop
