// Line speeds that have no Bxxx constant (2000, 3600, 7200 bit/s): set through the kernel's
// termios2 interface, which takes any number.
#pragma once

namespace vandara::platform {

// Sets both speeds of the terminal to the exact rate; false when the kernel refuses.
bool setExactLineSpeed(int fd, unsigned bitsPerSecond);

}  // namespace vandara::platform
