// Settings come from the environment, so a BBS's node batch file can set them per node.
#include "platform/settings.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace vandara::platform {

std::string setting(std::string_view name, std::string_view fallback) {
    const char* value = std::getenv(std::string(name).c_str());
    return value ? std::string(value) : std::string(fallback);
}

std::string runningUser() {
    const uid_t uid = geteuid();
    const passwd* entry = getpwuid(uid);
    return entry && entry->pw_name ? std::string(entry->pw_name) : "id " + std::to_string(uid);
}

}  // namespace vandara::platform
