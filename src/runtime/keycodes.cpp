// The PC keystroke to keycode table.
#include "runtime/keycodes.h"

#include <array>
#include <utility>

namespace vandara::rt::key {

namespace {
// Scan codes of the letters A to Z on a PC keyboard (what Alt-letter keystrokes carry).
constexpr std::array<uint8_t, 26> kLetterScan = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                                 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                                 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// Extended keystrokes (character code 0 or 0xE0): scan code and keycode.
constexpr std::pair<uint8_t, int> kExtended[] = {
    {0x47, Home},      {0x48, Up},        {0x49, PgUp},   {0x4B, Left},    {0x4D, Right},
    {0x4F, End},       {0x50, Down},      {0x51, PgDn},   {0x52, Ins},     {0x53, Del},
    {0x0F, ShiftTab},  {0x84, CtrlPgUp},  {0x76, CtrlPgDn}, {0x3B, F(1)},  {0x3C, F(2)},
    {0x3D, F(3)},      {0x3E, F(4)},      {0x3F, F(5)},   {0x40, F(6)},    {0x41, F(7)},
    {0x42, F(8)},      {0x43, F(9)},      {0x44, F(10)},  {0x85, F(11)},   {0x86, F(12)},
};
}  // namespace

int fromKeystroke(platform::Keystroke k) {
    if (k.ch == 0 || k.ch == 0xE0) {
        for (auto [scan, code] : kExtended)
            if (scan == k.scan) return code;
        for (int i = 0; i < 26; ++i)
            if (kLetterScan[i] == k.scan) return alt(static_cast<char>('A' + i));
        return k.ch == 0xE0 && k.scan == 0 ? 0xE0 : 0;
    }
    switch (k.ch) {
        case 27: return Esc;
        case 13: return Enter;
        case 10: return CtrlEnter;
        case 8: return Backspace;
        case 9: return Tab;
        default: break;
    }
    if (k.ch >= 1 && k.ch <= 26) return ctrl(static_cast<char>('A' + k.ch - 1));
    return k.ch;
}

platform::Keystroke toKeystroke(int code) {
    switch (code) {
        case Esc: return {27, 0x01};
        case Enter: return {13, 0x1C};
        case CtrlEnter: return {10, 0x1C};
        case Backspace: return {8, 0x0E};
        case Tab: return {9, 0x0F};
        default: break;
    }
    for (auto [scan, c] : kExtended)
        if (c == code) return {0, scan};
    if (code >= ctrl('A') && code <= ctrl('Z')) {
        const int i = code - ctrl('A');
        return {static_cast<uint8_t>(i + 1), kLetterScan[i]};
    }
    if (code >= alt('A') && code <= alt('Z')) return {0, kLetterScan[code - alt('A')]};
    if (code > 0 && code < 256) return {static_cast<uint8_t>(code), 0};
    return {0, 0};
}

}  // namespace vandara::rt::key
