// The settings that choose a host line, and opening the line one names: a serial device or
// pseudo-terminal, an inherited descriptor, a connection the door makes, or standard input and output.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host_line.h"

namespace vandara::platform {

// A line setting taken apart: a kind, what it names, and its options.
struct LineSetting {
    enum class Kind { None, Stdio, Descriptor, Pty, Connect, Device };
    Kind kind = Kind::None;
    std::string target;  // the descriptor number, link path, HOST:PORT or device path
    LineOptions options;
};

// Reads a setting:
//   stdio              standard input and output
//   fd:N               an inherited descriptor (socket, pipe or terminal)
//   pty:PATH           a new pseudo-terminal whose caller's side is linked at PATH
//   connect:HOST:PORT  a TCP connection the door makes (HOST may be [an:IPv6:address])
//   none               no line: what is sent goes nowhere, and there is never a carrier
//   anything else      the path of a serial device or terminal
// followed by options, each after a comma: "telnet", "negotiated" (with telnet only), and "utf8"
// or "cp437". Gives nothing and sets `error` when the setting cannot be read.
std::optional<LineSetting> parseLineSetting(std::string_view setting, std::string& error);

// Opens the line a setting names (see parseLineSetting). Gives nothing and sets `error` when the
// line cannot be opened (and leaves it empty for "none"). A connection that is still being made
// gives way to a request to end the program.
std::unique_ptr<HostLine> openHostLine(std::string_view setting, std::string& error);

}  // namespace vandara::platform
