// SENDTEXT, SENDCHAR and RECVCHAR over the port driver.
#include "remote/caller_io.h"

#include <string>

#include "remote/caller_globals.h"
#include "serial/comm.h"
#include "values/fixed_string.h"

namespace vandara {

namespace {
constexpr std::string_view kLineEnd = "\n\r";  // LF CR
}

void SENDTEXT(std::string_view text, uint8_t length) {
    std::string line;
    if (length != 0) {
        line = std::string(text.substr(0, length));
        line.resize(length, ' ');
    } else {
        line = std::string(rt::clipView(text));
    }
    line += kLineEnd;
    SENDLINE(line, kLineEnd);
}

void SENDCHAR(uint8_t code) {
    const char ch = static_cast<char>(code);
    SENDBLOCK(std::string_view(&ch, 1), 1);
}

int32_t RECVCHAR() {
    if ((BUFFERSTATUS(gisComPort) & 2) == 0) return 0;
    char byte = 0;
    RECVBLOCK(std::span<char>(&byte, 1), 1);
    return static_cast<unsigned char>(byte);
}

}  // namespace vandara
