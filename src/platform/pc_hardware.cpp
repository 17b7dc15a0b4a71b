// One machine for the process, built on first use and never torn down: the interrupt thread may
// still look at it while the process exits.
#include "platform/pc_hardware.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "platform/host_line_open.h"
#include "platform/interrupt_thread.h"
#include "platform/interrupts.h"
#include "platform/wake.h"

namespace vandara::platform {

namespace {
// The interrupt thread drives this machine: from program start the devices' wakes reach it, and
// the first one starts it. (The devices themselves know only platform/wake.h.)
[[maybe_unused]] const bool interruptWakeRegistered = (registerInterruptWake(wakeInterruptThread), true);

struct Machine {
    Pic8259 pic;
    std::array<std::unique_ptr<Uart8250>, kComPorts> uarts;
    IoBus bus;

    Machine() {
        bus.attach(Pic8259::kCommandPort, 2, pic);
        for (int i = 0; i < kComPorts; ++i) {
            const std::string n = std::to_string(i + 1);
            uarts[i] = std::make_unique<Uart8250>(kComBases[i], kComIrqs[i], pic, "VANDARA_COM" + n, "stdio");
            bus.attach(kComBases[i], 8, *uarts[i]);
        }
        for (const auto& uart : uarts) {
            const Uart8250* u = uart.get();
            pic.connect(u->irq(), [u] { return u->interruptLine(); });
        }
    }
};

Machine& machine() {
    static Machine* instance = new Machine;
    return *instance;
}
}  // namespace

Pic8259& pic() { return machine().pic; }
Uart8250& comUart(int index) { return *machine().uarts[index]; }

uint8_t inportb(uint16_t port) { return machine().bus.in(port); }
void outportb(uint16_t port, uint8_t value) { machine().bus.out(port, value); }

void chooseComLine(int index, std::string setting) { comUart(index).chooseLine(std::move(setting)); }
std::string comLineSetting(int index) { return comUart(index).lineSettingInUse(); }
std::string comLineError(int index) { return comUart(index).lineError(); }
bool comLineOpen(int index) { return comUart(index).line() != nullptr; }

std::string comLineHangUp(int index) {
    const std::shared_ptr<HostLine> line = comUart(index).line();
    if (!line) return "no line";
    const std::string cause = line->hangUpCause();
    return cause.empty() ? "modem carrier dropped" : cause;
}

bool comLineIsStandardIo(int index) {
    std::string error;
    const std::optional<LineSetting> line = parseLineSetting(comLineSetting(index), error);
    return line && line->kind == LineSetting::Kind::Stdio;
}

void resetSerialHardware() {
    for (auto& uart : machine().uarts) uart->reset();
    machine().pic.reset();
    resetVectors();
}

}  // namespace vandara::platform
