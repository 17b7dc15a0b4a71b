// RECVITEM: the item viewer. Shows the item in the ITM buffer in full (who added it, its date
// and time, its description and its whole text) in a window of 18 lines; changes nothing.
#pragma once

namespace vandara {

void RECVITEM();

}  // namespace vandara
