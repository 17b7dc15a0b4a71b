// DONE: the closing procedure that runs once whenever the program ends.
#pragma once

namespace vandara {

void DONE();

}  // namespace vandara
