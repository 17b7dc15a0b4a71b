// The program frame: DOOR prepares the screen, opens the data files through G_OPENFILES, checks the
// control record, sets the key translations and calls MAIN.
#pragma once

namespace vandara {

void DOOR();
void G_OPENFILES();

}  // namespace vandara
