// Free memory as the program reports it: what the system can still give this process.
#pragma once

#include <cstdint>

namespace vandara::platform {

// The system's available memory (MemAvailable), less what this process may no longer take under
// its address-space limit when one is set; measured at most once a second.
int64_t freeMemoryBytes();

}  // namespace vandara::platform
