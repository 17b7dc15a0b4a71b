// Kept apart from every file that includes <termios.h>: the kernel's termios2 headers clash with it.
#include "platform/host_line_speed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace vandara::platform {

bool setExactLineSpeed(int fd, unsigned bitsPerSecond) {
    struct termios2 settings {};
    if (ioctl(fd, TCGETS2, &settings) != 0) return false;
    settings.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    settings.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    settings.c_ispeed = bitsPerSecond;
    settings.c_ospeed = bitsPerSecond;
    return ioctl(fd, TCSETS2, &settings) == 0;
}

}  // namespace vandara::platform
