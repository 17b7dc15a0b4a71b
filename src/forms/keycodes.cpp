// The PC keystroke to keycode table.
#include "forms/keycodes.h"

#include <array>
#include <utility>

#include "platform/pc_keys.h"

namespace vandara::rt::key {

namespace {
namespace pc = platform::pc;
namespace scan = platform::pc::scan;

// Scan codes of the letters A to Z (what Alt-letter keystrokes carry).
constexpr std::array<uint8_t, 26> kLetterScan = [] {
    std::array<uint8_t, 26> scans{};
    for (int i = 0; i < 26; ++i) scans[static_cast<size_t>(i)] = scan::of(static_cast<char>('A' + i));
    return scans;
}();

// Extended keystrokes (character code 0 or 0xE0): scan code and keycode.
constexpr std::pair<uint8_t, int> kExtended[] = {
    {scan::kHome, Home},         {scan::kUp, Up},    {scan::kPgUp, PgUp},    {scan::kLeft, Left},
    {scan::kRight, Right},       {scan::kEnd, End},  {scan::kDown, Down},    {scan::kPgDn, PgDn},
    {scan::kIns, Ins},           {scan::kDel, Del},  {scan::kTab, ShiftTab}, {scan::kCtrlPgUp, CtrlPgUp},
    {scan::kCtrlPgDn, CtrlPgDn}, {scan::F(1), F(1)}, {scan::F(2), F(2)},     {scan::F(3), F(3)},
    {scan::F(4), F(4)},          {scan::F(5), F(5)}, {scan::F(6), F(6)},     {scan::F(7), F(7)},
    {scan::F(8), F(8)},          {scan::F(9), F(9)}, {scan::F(10), F(10)},   {scan::F(11), F(11)},
    {scan::F(12), F(12)},
};
}  // namespace

int fromKeystroke(platform::Keystroke k) {
    if (k.ch == 0 || k.ch == 0xE0) {
        for (auto [scanCode, code] : kExtended)
            if (scanCode == k.scan) return code;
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
        case Esc: return pc::kEscape;
        case Enter: return pc::kEnter;
        case CtrlEnter: return pc::kCtrlEnter;
        case Backspace: return pc::kBackspace;
        case Tab: return pc::kTab;
        default: break;
    }
    for (auto [scanCode, c] : kExtended)
        if (c == code) return {0, scanCode};
    if (code >= ctrl('A') && code <= ctrl('Z')) {
        const int i = code - ctrl('A');
        return {static_cast<uint8_t>(i + 1), kLetterScan[i]};
    }
    if (code >= alt('A') && code <= alt('Z')) return {0, kLetterScan[code - alt('A')]};
    if (code > 0 && code < 256) return {static_cast<uint8_t>(code), 0};
    return {0, 0};
}

}  // namespace vandara::rt::key
