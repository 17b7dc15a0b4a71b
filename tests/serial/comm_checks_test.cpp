// The checks over a text: COMCHKSUM and COMCRC.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial/comm.h"

namespace vandara {
namespace {

TEST(ComChkSum, SumsEveryByteModulo256) {
    EXPECT_EQ(COMCHKSUM("abc"), 38);
    EXPECT_EQ(COMCHKSUM(""), 0);
    EXPECT_EQ(COMCHKSUM("\xff\x01"), 0);
    EXPECT_EQ(COMCHKSUM("abc   "), 38 + 3 * 32) << "the declared length counts, blanks included";
}

struct CrcCase {
    std::string text;
    int16_t count;
    uint16_t crc;  // the XMODEM CRC before its bytes are exchanged
};

TEST(ComCrc, IsTheXmodemCrcWithItsBytesExchanged) {
    const std::vector<CrcCase> cases = {
        {"123456789", 9, 0x31C3},  // the standard check value
        {"123456789xyz", 9, 0x31C3},
        {"A", 1, 0x58E5},
        {std::string(1, '\0'), 1, 0x0000},
    };
    for (const CrcCase& c : cases) {
        const uint16_t swapped = static_cast<uint16_t>(c.crc << 8 | c.crc >> 8);
        EXPECT_EQ(COMCRC(c.text, c.count), static_cast<int16_t>(swapped)) << c.text;
    }
    EXPECT_EQ(COMCRC("123456789", 9), -15567) << "sign-extended";
    EXPECT_EQ(COMCRC("abc", 0), 0);
    EXPECT_EQ(COMCRC("abc", -5), 0);
}

}  // namespace
}  // namespace vandara
