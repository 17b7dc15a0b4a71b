// The PC's serial hardware on one bus: the master 8259 and an 8250 at each standard COM base
// (COM1 3F8h and COM3 3E8h on IRQ 4, COM2 2F8h and COM4 2E8h on IRQ 3). COMn's host line is the
// setting VANDARA_COMn, by default standard input and output, as Linux BBSes run native doors.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/io_bus.h"
#include "platform/pic8259.h"
#include "platform/uart8250.h"

namespace vandara::platform {

constexpr int kComPorts = 4;
constexpr std::array<uint16_t, kComPorts> kComBases = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr std::array<int, kComPorts> kComIrqs = {4, 3, 4, 3};

Pic8259& pic();
Uart8250& comUart(int index);  // 0 = COM1

// The in and out instructions on the machine's bus.
uint8_t inportb(uint16_t port);
void outportb(uint16_t port, uint8_t value);

// Power-on state for tests: host lines closed, every UART and the 8259 reset, BIOS vectors back.
void resetSerialHardware();

// The host line behind a port (0 = COM1): the setting it is chosen from, chosen in place of
// VANDARA_COMn; whether that is standard input and output; why it could not be opened (the
// setting, a colon and the reason; empty when it opened or was never tried); whether it is open;
// why it has no carrier, in the words of HostLine::hangUpCause, or "modem carrier dropped" for a
// line that is up, "no line" for a port without one.
void chooseComLine(int index, std::string setting);
std::string comLineSetting(int index);
bool comLineIsStandardIo(int index);
std::string comLineError(int index);
bool comLineOpen(int index);
std::string comLineHangUp(int index);

}  // namespace vandara::platform
