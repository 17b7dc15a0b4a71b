// The questions, put to the host line behind the port's UART.
#include "platform/caller_line.h"

#include <memory>

#include "platform/pc_hardware.h"

namespace vandara::platform {

namespace {
std::shared_ptr<HostLine> lineOf(int port) {
    if (port < 0 || port >= kComPorts) return nullptr;
    return comUart(port).line();
}
}  // namespace

bool lineAwaitsCaller(int port) {
    const std::shared_ptr<HostLine> line = lineOf(port);
    return line && line->awaitsCaller();
}

void startCharsetProbe(int port) {
    if (const std::shared_ptr<HostLine> line = lineOf(port)) line->startCharsetProbe();
}

bool charsetProbeRunning(int port) {
    const std::shared_ptr<HostLine> line = lineOf(port);
    return line && line->charsetProbeRunning();
}

void discardCallerInput(int port) {
    if (const std::shared_ptr<HostLine> line = lineOf(port)) line->discardInput();
}

}  // namespace vandara::platform
