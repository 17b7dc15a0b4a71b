// MONO_PAL: switches off the runtime's monochrome attribute mapping.
#pragma once

namespace vandara {

void MONO_PAL();

}  // namespace vandara
