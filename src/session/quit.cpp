// QUIT: the procedure that ends the program once every other one has been abandoned.
#include "session/exits.h"

namespace vandara {

void QUIT() {}

}  // namespace vandara
