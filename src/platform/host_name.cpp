// The host name from the kernel.
#include "platform/host_name.h"

#include <unistd.h>

namespace vandara::platform {

std::string hostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
    return name;
}

}  // namespace vandara::platform
