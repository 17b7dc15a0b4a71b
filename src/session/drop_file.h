// What a BBS's drop file says about the caller: DOOR.SYS (the caller's name and location, port,
// line settings, node, minutes) and DOOR32.SYS (the line's kind and handle, speed, real name,
// minutes, node). The readers take the file's text and give the settings or the "MAIN - ..."
// message that ends the run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vandara {

// A drop file holds at most this much; anything longer is not one.
inline constexpr size_t kDropFileLimit = size_t{64} * 1024;

enum class DropFileKind { DoorSys, Door32Sys };

// Where the drop file says the caller is.
struct DropFileLine {
    enum class Kind {
        Port,        // DOOR.SYS COM1: to COM4:: the port's setting, or standard input and output
        StandardIo,  // DOOR.SYS COM0: (a local logon) and DOOR32.SYS comm type 0
        Serial,      // DOOR32.SYS comm type 1: the handle is a serial line
        Telnet,      // DOOR32.SYS comm type 2: the handle is the caller's telnet connection
    };
    Kind kind = Kind::Port;
    int handle = -1;  // negative: none (a BBS that runs its doors on standard input and output)
    bool operator==(const DropFileLine&) const = default;
};

struct DropFileSettings {
    std::string userName;  // at most 40 characters
    int16_t port = 1;      // COM1 to COM4 as 1 to 4
    int16_t dataBits = 8;
    int16_t parity = 0;  // 1 (even) with 7 data bits, 0 (none) with 8
    int16_t stopBits = 1;
    int16_t baud = 384;  // the port driver's speed code: 384 for 38400, 0 for a line without a speed
    int16_t minutesLeft = 0;
    int node = 0;
    DropFileLine line;
};

struct DropFileReading {
    std::optional<DropFileSettings> settings;  // nothing when the file cannot be used
    std::string error;                         // then the message that ends the run
    std::vector<std::string> traces;           // the /DEBUG lines, up to the first error
    int node = 0;                              // the node number, as far as the file was read
};

DropFileReading readDoorSys(std::string_view text);
DropFileReading readDoor32Sys(std::string_view text);

// The file's lines: LF or CR LF ends a line, a last line needs no end, and control characters
// (below 32, and 127) are taken out, so no text from a BBS can steer a caller's terminal.
std::vector<std::string> dropFileLines(std::string_view text);

// The port driver's speed code of a drop file's speed: "38400" gives 384, "57600" 576 and
// "115200" 1152; a speed the driver does not have gives nothing.
std::optional<int16_t> speedCode(std::string_view speed);

}  // namespace vandara
