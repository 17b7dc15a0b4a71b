// The "Program Stop" box that Ctrl-Break at the local keyboard brings up.
#pragma once

namespace vandara {

// Esc (also 279 or Ctrl-Q) ends the program through QUIT; Enter or Ctrl-Enter goes on where the
// program was. Installed as the runtime's Ctrl-Break handler.
void programStop();

}  // namespace vandara
