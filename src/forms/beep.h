// The beep of a refused key or value.
#pragma once

namespace vandara::rt {

void beep();

}  // namespace vandara::rt
