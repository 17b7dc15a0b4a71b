// The PC's serial hardware on one bus: the master 8259 and an 8250 at each standard COM base
// (COM1 3F8h and COM3 3E8h on IRQ 4, COM2 2F8h and COM4 2E8h on IRQ 3). COMn's host line is the
// setting VANDARA_COMn, by default /dev/ttyS(n-1).
#pragma once

#include "platform/io_bus.h"
#include "platform/pic8259.h"
#include "platform/uart8250.h"

namespace vandara::platform {

constexpr int kComPorts = 4;

Pic8259& pic();
Uart8250& comUart(int index);  // 0 = COM1

// Power-on state for tests: host lines closed, every UART and the 8259 reset, BIOS vectors back.
void resetSerialHardware();

}  // namespace vandara::platform
