// The two checks over a text: an 8-bit sum and the XMODEM CRC-16.
#include <algorithm>

#include "serial/comm.h"

namespace vandara {

int32_t COMCHKSUM(std::string_view text) {
    uint8_t sum = 0;
    for (char c : text) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    return sum;
}

int32_t COMCRC(std::string_view text, int16_t count) {
    if (count <= 0) return 0;
    uint16_t crc = 0;
    for (char c : text.substr(0, std::min<size_t>(static_cast<size_t>(count), text.size()))) {
        crc ^= static_cast<uint16_t>(static_cast<uint8_t>(c) << 8);
        for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    // Handed back with its two bytes exchanged.
    return static_cast<int16_t>(static_cast<uint16_t>(crc << 8 | crc >> 8));
}

}  // namespace vandara
