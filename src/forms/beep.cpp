// A short tone on the speaker.
#include "forms/beep.h"

#include "platform/tone.h"

namespace vandara::rt {

void beep() { platform::tone(800, 0); }

}  // namespace vandara::rt
