// The PC's interrupt machinery as the serial driver sees it: the vector table (DOS functions 25h
// and 35h), the interrupt flag (cli / sti) and the halt that waits for the next interrupt.
#pragma once

#include <cstdint>

namespace vandara::platform {

// A far address in the vector table: segment in the high 16 bits, offset in the low 16. Every
// vector holds one that is not 0; 0 is free for callers to mean "none saved".
using FarPointer = uint32_t;
using InterruptHandler = void (*)();

// The address under which a handler can be installed; the same handler always gets the same one.
FarPointer handlerAddress(InterruptHandler handler);

// The BIOS timer tick's vector, which programs hook for the 18.2 Hz tick.
constexpr uint8_t kTimerTickVector = 0x1C;

// DOS 35h and 25h. Setting vector 1Ch to anything but the BIOS default starts the 18.2 Hz timer tick.
FarPointer getVector(uint8_t number);
void setVector(uint8_t number, FarPointer address);

// Calls the handler at the address, as a handler chaining to the one it replaced does.
void callHandlerAt(FarPointer address);

// True while vector 1Ch has been taken over from the BIOS.
bool timerTickHooked();

// cli and sti. The foreground holds off every interrupt until it enables them again; inside an
// interrupt handler both do nothing (handlers never nest here).
void disableInterrupts();
void enableInterrupts();

class InterruptsOff {
public:
    InterruptsOff() { disableInterrupts(); }
    ~InterruptsOff() { enableInterrupts(); }
    InterruptsOff(const InterruptsOff&) = delete;
    InterruptsOff& operator=(const InterruptsOff&) = delete;
};

// hlt: waits until an interrupt has been handled, at most the given milliseconds. Busy-wait loops
// call it between two looks at what the interrupt changes, so a wait costs no CPU.
void haltUntilInterrupt(int maxMs);

// The interrupt thread: runs the handler at the vector as a hardware interrupt (with the CPU lock
// held, so the foreground's cli windows hold it off) and wakes the halts.
void deliverInterrupt(uint8_t number);

// Restores the BIOS vector table (tests start each case from it).
void resetVectors();

}  // namespace vandara::platform
