// The session driver: MAIN decides the kind of run from the command line.
#pragma once

namespace vandara {

void MAIN();

}  // namespace vandara
