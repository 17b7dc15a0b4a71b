// The checks follow the file's lines in the order the session driver has always taken them; each
// refuses a value with the message that names it, before anything is narrowed to 16 bits.
#include "session/drop_file.h"

#include <array>
#include <climits>

#include "values/strings.h"

namespace vandara {

namespace {
constexpr std::string_view kLocalSysop = "Vandara_Sysop";
constexpr size_t kNameWidth = 40;
// A refused value is shown up to this length: a line of a broken file may be very long.
constexpr size_t kShownValue = 200;

// Lines numbered from 1; a line the file does not have reads as empty, so its check fails with
// its own message.
class Lines {
public:
    explicit Lines(std::string_view text) : lines_(dropFileLines(text)) {}
    std::string operator()(size_t n) const { return n >= 1 && n <= lines_.size() ? lines_[n - 1] : std::string(); }

private:
    std::vector<std::string> lines_;
};

DropFileReading refuse(DropFileReading reading, std::string message) {
    reading.settings.reset();
    reading.error = std::move(message);
    return reading;
}

bool isSixteenBit(int64_t value) { return value >= INT16_MIN && value <= INT16_MAX; }

// Any speed written as a whole number, as the code of a line nothing paces.
std::optional<int16_t> anySpeed(const std::string& text) {
    const std::optional<int64_t> speed = rt::parseNumber(text);
    if (!speed || *speed < 0) return std::nullopt;
    return static_cast<int16_t>(0);
}

// Minutes and the node must be whole numbers; the node one of 0 to 65535.
std::optional<int16_t> minutesOf(const std::string& text) {
    const std::optional<int64_t> minutes = rt::parseNumber(text);
    if (!minutes || !isSixteenBit(*minutes)) return std::nullopt;
    return static_cast<int16_t>(*minutes);
}
std::optional<int> nodeOf(const std::string& text) {
    const std::optional<int64_t> node = rt::parseNumber(text);
    if (!node || *node < 0 || *node > 65535) return std::nullopt;
    return static_cast<int>(*node);
}

std::string invalid(const std::string& text, std::string_view what) {
    return "MAIN - " + rt::clip(rt::clip(text).substr(0, kShownValue)) + " is an invalid " + std::string(what);
}

// The checks both files make, in the same words: minutes left and the node. False when refused.
bool takeMinutes(const std::string& text, DropFileReading& reading, DropFileSettings& s) {
    const std::optional<int16_t> minutes = minutesOf(text);
    if (!minutes) {
        reading.error = invalid(text, "time");
        return false;
    }
    s.minutesLeft = *minutes;
    return true;
}
bool takeNode(const std::string& text, DropFileReading& reading, DropFileSettings& s) {
    const std::optional<int> node = nodeOf(text);
    if (!node) {
        reading.error = invalid(text, "node number");
        return false;
    }
    s.node = reading.node = *node;
    reading.traces.push_back("Node number = " + rt::number(s.node));
    return true;
}

// The name, and the check that a caller cannot claim the local sysop's.
bool nameIsTheSysops(const std::string& name) { return rt::sameText(name, kLocalSysop); }
std::string nameTrace(const std::string& name) { return "User name is " + rt::pad(name, kNameWidth); }
}  // namespace

std::vector<std::string> dropFileLines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        std::string kept;
        kept.reserve(line.size());
        for (const char c : line)
            if (static_cast<unsigned char>(c) >= 32 && c != 127) kept += c;
        lines.push_back(std::move(kept));
    }
    return lines;
}

std::optional<int16_t> speedCode(std::string_view speed) {
    struct Speed {
        std::string_view text;
        int16_t code;
    };
    static constexpr std::array<Speed, 14> kSpeeds = {{
        {"300", 300},
        {"600", 600},
        {"1200", 1200},
        {"1800", 1800},
        {"2000", 2000},
        {"2400", 2400},
        {"3600", 3600},
        {"4800", 4800},
        {"7200", 7200},
        {"9600", 9600},
        {"19200", 19200},
        {"38400", 384},
        {"57600", 576},
        {"115200", 1152},
    }};
    const std::string clipped = rt::clip(speed);
    for (const Speed& s : kSpeeds)
        if (clipped == s.text) return s.code;
    return std::nullopt;
}

DropFileReading readDoorSys(std::string_view text) {
    const Lines line(text);
    DropFileReading reading;
    DropFileSettings s;

    const std::string first = rt::clip(line(10));
    s.userName = (rt::clip(first.substr(0, kNameWidth)) + ":" + line(11)).substr(0, kNameWidth);
    reading.traces.push_back(nameTrace(s.userName));
    if (nameIsTheSysops(s.userName))
        return refuse(reading, "MAIN - Vandara_Sysop is a valid name for local logon only");

    const std::string portLine = rt::clip(line(1));
    const std::string_view portNumber = portLine.size() > 3 ? std::string_view(portLine).substr(3) : "";
    const int64_t port = rt::leadingNumber(portNumber);
    reading.traces.push_back("using COM" + rt::number(port));
    const bool localLogon = port == 0 && portNumber.starts_with('0');  // written as 0, not read as 0
    if ((port < 1 || port > 4) && !localLogon)
        return refuse(reading, "MAIN - COM" + rt::number(port) + " is an invalid port");
    // COM0: is a local logon: the caller is on standard input and output, served by the first port.
    s.port = static_cast<int16_t>(port == 0 ? 1 : port);
    if (port == 0) s.line.kind = DropFileLine::Kind::StandardIo;

    const int64_t dataBits = rt::leadingNumber(line(3));
    if (dataBits != 7 && dataBits != 8)
        return refuse(reading, "MAIN - " + rt::number(dataBits) + " is an invalid data bits setting");
    s.dataBits = static_cast<int16_t>(dataBits);
    s.parity = dataBits == 7 ? 1 : 0;
    reading.traces.push_back("Data bits = " + rt::number(dataBits));

    // Line 4 is the node in every BBS's DOOR.SYS; the line runs with one stop bit.
    if (!takeNode(line(4), reading, s)) return refuse(reading, reading.error);

    // A local logon's line is standard input and output, which nothing paces: any speed will do
    // (MBSE writes 0 there for a caller who is not on a modem).
    const std::optional<int16_t> baud = localLogon ? anySpeed(line(5)) : speedCode(line(5));
    if (!baud) return refuse(reading, invalid(line(5), "baud rate"));
    s.baud = *baud;

    if (!takeMinutes(line(19), reading, s)) return refuse(reading, reading.error);
    reading.settings = s;
    return reading;
}

DropFileReading readDoor32Sys(std::string_view text) {
    const Lines line(text);
    DropFileReading reading;
    DropFileSettings s;

    // The real name alone names the caller: the file has no location.
    s.userName = rt::clip(rt::clip(line(6)).substr(0, kNameWidth));
    reading.traces.push_back(nameTrace(s.userName));
    if (s.userName.empty()) return refuse(reading, "MAIN - DOOR32.SYS gives no real name on line 6");
    if (nameIsTheSysops(s.userName))
        return refuse(reading, "MAIN - Vandara_Sysop is a valid name for local logon only");

    const std::optional<int64_t> type = rt::parseNumber(line(1));
    if (!type || *type < 0 || *type > 2) return refuse(reading, invalid(line(1), "comm type"));
    static constexpr std::array<DropFileLine::Kind, 3> kKinds = {
        DropFileLine::Kind::StandardIo, DropFileLine::Kind::Serial, DropFileLine::Kind::Telnet};
    s.line.kind = kKinds[static_cast<size_t>(*type)];
    // A negative handle is none: the BBS runs its doors on standard input and output (ENiGMA's
    // telnet -1, Synchronet's -1 under Standard I/O).
    if (*type != 0) {
        const std::optional<int64_t> handle = rt::parseNumber(line(2));
        if (!handle || *handle > INT_MAX) return refuse(reading, invalid(line(2), "comm handle"));
        s.line.handle = *handle < 0 ? -1 : static_cast<int>(*handle);
    }
    reading.traces.push_back("Comm type " + rt::number(*type) + ", handle " + rt::number(s.line.handle));

    // Speed 0: a line without a speed, which nothing paces.
    const std::optional<int64_t> speed = rt::parseNumber(line(3));
    const std::optional<int16_t> baud = speed == 0 ? std::optional<int16_t>(0) : speedCode(rt::trim(line(3)));
    if (!baud) return refuse(reading, invalid(line(3), "baud rate"));
    s.baud = *baud;

    if (!takeMinutes(line(9), reading, s) || !takeNode(line(11), reading, s)) return refuse(reading, reading.error);
    reading.settings = s;
    return reading;
}

}  // namespace vandara
