// MONO_PAL clears the monochrome display flag, so screens keep their colours as defined.
#include "remote/mono_palette.h"

#include "forms/colors.h"

namespace vandara {

void MONO_PAL() { rt::displayFlags() &= static_cast<uint8_t>(~rt::kMonochromeDisplay); }

}  // namespace vandara
