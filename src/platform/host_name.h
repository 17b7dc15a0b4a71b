// The machine's host name, the default name of the board in what the door publishes.
#pragma once

#include <string>

namespace vandara::platform {

// "localhost" when the machine has none.
std::string hostName();

}  // namespace vandara::platform
