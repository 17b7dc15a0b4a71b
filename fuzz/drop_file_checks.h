// What every reading of a drop file must give, whatever the file holds: settings or the message
// that ends the run (never both, never neither), no control character in any text that reaches a
// screen or the trace, values the port driver and the session can take, and the same reading
// whether the BBS ends its lines with LF or CR LF.
#pragma once

#include <algorithm>
#include <set>
#include <string>
#include <string_view>

#include "values/strings.h"
#include "session/drop_file.h"
#include "fuzz_support.h"

namespace vandara::fuzz {

// The port driver's speed codes (38400 and up in hundreds), and 0 for a line without a speed.
inline const std::set<int16_t> kSpeedCodes = {0,    300,  600,  1200,  1800, 2000, 2400, 3600,
                                              4800, 7200, 9600, 19200, 384,  576,  1152};

inline bool plainText(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; });
}

inline bool sameReading(const DropFileReading& a, const DropFileReading& b) {
    const auto same = [](const DropFileSettings& x, const DropFileSettings& y) {
        return x.userName == y.userName && x.port == y.port && x.dataBits == y.dataBits && x.parity == y.parity &&
               x.stopBits == y.stopBits && x.baud == y.baud && x.minutesLeft == y.minutesLeft && x.node == y.node &&
               x.line == y.line;
    };
    return a.error == b.error && a.traces == b.traces && a.node == b.node &&
           a.settings.has_value() == b.settings.has_value() && (!a.settings || same(*a.settings, *b.settings));
}

inline std::string withCrLf(std::string_view text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

inline void requireSoundReading(DropFileReading (*read)(std::string_view), std::string_view text) {
    const DropFileReading reading = read(text);
    REQUIRE(reading.settings.has_value() == reading.error.empty());
    REQUIRE(reading.error.empty() || reading.error.starts_with("MAIN - "));
    REQUIRE(plainText(reading.error));
    for (const std::string& trace : reading.traces) REQUIRE(plainText(trace));
    for (const std::string& line : dropFileLines(text)) REQUIRE(plainText(line));
    REQUIRE(reading.node >= 0 && reading.node <= 65535);
    if (const auto& s = reading.settings) {
        REQUIRE(s->userName.size() <= 40 && plainText(s->userName) && !rt::sameText(s->userName, "Vandara_Sysop"));
        REQUIRE(s->port >= 1 && s->port <= 4);
        REQUIRE((s->dataBits == 7 && s->parity == 1) || (s->dataBits == 8 && s->parity == 0));
        REQUIRE(s->stopBits == 1 || s->stopBits == 2);
        REQUIRE(kSpeedCodes.count(s->baud) == 1);
        REQUIRE(s->node >= 0 && s->node <= 65535);
        REQUIRE(s->node == reading.node);
        // A handle is a descriptor's number or -1, none; the port and standard input and output have none.
        REQUIRE(s->line.handle >= -1);
        if (s->line.kind == DropFileLine::Kind::Port || s->line.kind == DropFileLine::Kind::StandardIo)
            REQUIRE(s->line.handle == -1);
    }
    REQUIRE(sameReading(read(withCrLf(text)), reading));
}

}  // namespace vandara::fuzz
