// The PC keyboard's scan codes and the keystrokes (character code, scan code) of its keys that
// are not plain characters: what the console, the runtime's keycodes and the caller's key groups
// all speak.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/keyboard_queue.h"

namespace vandara::platform::pc {

namespace scan {
constexpr uint8_t kEsc = 0x01, kBackspace = 0x0E, kTab = 0x0F, kEnter = 0x1C, kHome = 0x47, kUp = 0x48, kPgUp = 0x49,
                  kLeft = 0x4B, kRight = 0x4D, kEnd = 0x4F, kDown = 0x50, kPgDn = 0x51, kIns = 0x52, kDel = 0x53,
                  kCtrlPgDn = 0x76, kCtrlPgUp = 0x84;

// F1 to F10 stand at 3Bh to 44h, F11 and F12 apart at 85h and 86h.
constexpr uint8_t F(int n) { return static_cast<uint8_t>(n <= 10 ? 0x3A + n : 0x85 + (n - 11)); }

// The keys of a US PC keyboard by scan code: what each types, unshifted and shifted.
struct KeyRow {
    uint8_t firstScan;
    std::string_view plain;
    std::string_view shifted;
};
inline constexpr KeyRow kLayout[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
    {0x39, " ", " "},
};

// The scan code of the key that types a printable ASCII character; 0 for any other.
constexpr uint8_t of(char ch) {
    for (const KeyRow& row : kLayout) {
        if (auto i = row.plain.find(ch); i != std::string_view::npos) return static_cast<uint8_t>(row.firstScan + i);
        if (auto i = row.shifted.find(ch); i != std::string_view::npos) return static_cast<uint8_t>(row.firstScan + i);
    }
    return 0;
}
}  // namespace scan

// Keys whose character is a control code.
constexpr Keystroke kEscape{0x1B, scan::kEsc}, kEnter{0x0D, scan::kEnter}, kCtrlEnter{0x0A, scan::kEnter},
    kBackspace{0x08, scan::kBackspace}, kTab{0x09, scan::kTab};

// Extended keys: character code 0, and the scan code alone says which.
constexpr Keystroke kHome{0, scan::kHome}, kUp{0, scan::kUp}, kPgUp{0, scan::kPgUp}, kLeft{0, scan::kLeft},
    kRight{0, scan::kRight}, kEnd{0, scan::kEnd}, kDown{0, scan::kDown}, kPgDn{0, scan::kPgDn}, kIns{0, scan::kIns},
    kDel{0, scan::kDel}, kShiftTab{0, scan::kTab}, kCtrlPgUp{0, scan::kCtrlPgUp}, kCtrlPgDn{0, scan::kCtrlPgDn};
constexpr Keystroke F(int n) { return {0, scan::F(n)}; }
// Alt and a letter: character code 0, the letter's scan code.
constexpr Keystroke alt(char letter) { return {0, scan::of(letter)}; }

}  // namespace vandara::platform::pc
