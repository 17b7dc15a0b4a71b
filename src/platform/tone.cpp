// Tone: BEL to the local console, then the pause.
#include "platform/tone.h"

#include <time.h>

#include <chrono>

#include "platform/signals.h"

namespace vandara::platform {

namespace {
std::function<void()>& bellHandler() {
    static std::function<void()> handler;
    return handler;
}

std::function<void(int)>& pauseHandler() {
    static std::function<void(int)> handler;
    return handler;
}

void sleep(int hundredths) {
    using namespace std::chrono;
    const auto until = steady_clock::now() + milliseconds(int64_t{hundredths} * 10);
    while (!terminationRequested()) {
        const auto left = until - steady_clock::now();
        if (left <= nanoseconds::zero()) break;
        const auto ns = duration_cast<nanoseconds>(left).count();
        timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        nanosleep(&ts, nullptr);
    }
}
}  // namespace

void setBell(std::function<void()> bell) { bellHandler() = std::move(bell); }

void setPause(std::function<void(int hundredths)> pause) { pauseHandler() = std::move(pause); }

void tone(int frequency, int hundredths) {
    if (frequency >= 100 && bellHandler()) bellHandler()();
    if (pauseHandler())
        pauseHandler()(hundredths);
    else
        sleep(hundredths);
}

}  // namespace vandara::platform
