// Settings of the stand-ins, read from the environment (VANDARA_CLOCK, VANDARA_PRINTER, ...).
#pragma once

#include <string>
#include <string_view>

namespace vandara::platform {

// The value of the environment variable, or the fallback when it is not set.
std::string setting(std::string_view name, std::string_view fallback = {});

// The user the program runs as: the login name, or the user id when it has none.
std::string runningUser();

}  // namespace vandara::platform
