// Settings come from the environment, so a BBS's node batch file can set them per node.
#include "platform/settings.h"

#include <cstdlib>

namespace vandara::platform {

std::string setting(std::string_view name, std::string_view fallback) {
    const char* value = std::getenv(std::string(name).c_str());
    return value ? std::string(value) : std::string(fallback);
}

}  // namespace vandara::platform
