// Vectors are far addresses in a table of 256; handlers get addresses in a segment of their own,
// the BIOS defaults live at F000. The CPU lock is one mutex: the foreground's cli takes it, and
// the interrupt thread holds it for the whole of a handler.
#include "platform/interrupts.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "platform/pc_hardware.h"
#include "platform/pic8259.h"
#include "platform/wake.h"

namespace vandara::platform {

namespace {
constexpr uint16_t kBiosSegment = 0xF000;
constexpr uint16_t kBiosIret = 0xFF53;        // the BIOS's bare IRET
constexpr uint16_t kBiosIrqDefault = 0xE6DD;  // acknowledges a stray hardware interrupt
constexpr uint16_t kHandlerSegment = 0x2000;
constexpr int kMaxHandlers = 64;

FarPointer far(uint16_t segment, uint16_t offset) { return FarPointer{segment} << 16 | offset; }

FarPointer biosDefault(uint8_t number) {
    return far(kBiosSegment, number >= 8 && number <= 15 ? kBiosIrqDefault : kBiosIret);
}

// 0 stands for the BIOS default, so the table starts out right without an initialiser.
std::array<std::atomic<FarPointer>, 256> vectors{};

FarPointer vectorAt(uint8_t number) {
    const FarPointer address = vectors[number].load();
    return address ? address : biosDefault(number);
}

std::mutex registryLock;
std::array<std::atomic<InterruptHandler>, kMaxHandlers> handlers{};
std::atomic<int> handlerCount{0};

// The interrupt flag of this thread: whether it holds the CPU lock, and how.
enum class Flag { Enabled, DisabledByCli, InHandler };
thread_local Flag flag = Flag::Enabled;
std::mutex cpuLock;

std::mutex haltLock;
std::condition_variable haltSignal;
uint64_t handledCount = 0;  // guarded by haltLock

void runAt(FarPointer address) {
    const uint16_t segment = static_cast<uint16_t>(address >> 16);
    const uint16_t offset = static_cast<uint16_t>(address);
    if (segment == kBiosSegment) {
        if (offset == kBiosIrqDefault) outportb(Pic8259::kCommandPort, Pic8259::kEndOfInterrupt);
        return;
    }
    const int index = offset / 4;
    if (segment != kHandlerSegment || index >= handlerCount.load()) return;
    if (InterruptHandler handler = handlers[index].load()) handler();
}
}  // namespace

FarPointer handlerAddress(InterruptHandler handler) {
    std::lock_guard guard(registryLock);
    const int count = handlerCount.load();
    for (int i = 0; i < count; ++i)
        if (handlers[i].load() == handler) return far(kHandlerSegment, static_cast<uint16_t>(i * 4));
    if (count == kMaxHandlers) throw std::length_error("interrupt handler table is full");
    handlers[count].store(handler);
    handlerCount.store(count + 1);
    return far(kHandlerSegment, static_cast<uint16_t>(count * 4));
}

FarPointer getVector(uint8_t number) { return vectorAt(number); }

void setVector(uint8_t number, FarPointer address) {
    vectors[number].store(address);
    if (number == kTimerTickVector) {
        wakeInterrupts();
    }
}

void callHandlerAt(FarPointer address) { runAt(address); }

bool timerTickHooked() { return vectorAt(kTimerTickVector) != biosDefault(kTimerTickVector); }

void disableInterrupts() {
    if (flag != Flag::Enabled) return;
    cpuLock.lock();
    flag = Flag::DisabledByCli;
}

void enableInterrupts() {
    if (flag != Flag::DisabledByCli) return;
    flag = Flag::Enabled;
    cpuLock.unlock();
}

void haltUntilInterrupt(int maxMs) {
    std::unique_lock guard(haltLock);
    const uint64_t seen = handledCount;
    haltSignal.wait_for(guard, std::chrono::milliseconds(maxMs), [&] { return handledCount != seen; });
}

void deliverInterrupt(uint8_t number) {
    {
        std::lock_guard cpu(cpuLock);
        flag = Flag::InHandler;
        runAt(vectorAt(number));
        flag = Flag::Enabled;
    }
    {
        std::lock_guard guard(haltLock);
        ++handledCount;
    }
    haltSignal.notify_all();
}

void resetVectors() {
    for (auto& vector : vectors) vector.store(0);
}

}  // namespace vandara::platform
