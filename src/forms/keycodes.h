// Keycodes of the runtime: characters are their own code; other keys as below.
#pragma once

#include "platform/keyboard_queue.h"

namespace vandara::rt::key {

constexpr int Esc = 256;
constexpr int Enter = 257;
constexpr int Backspace = 258;
constexpr int Tab = 259;
constexpr int ShiftTab = 260;
constexpr int Home = 261;
constexpr int Up = 262;
constexpr int PgUp = 263;
constexpr int Left = 265;
constexpr int Right = 266;
constexpr int End = 268;
constexpr int Down = 269;
constexpr int PgDn = 270;
constexpr int Ins = 271;
constexpr int Del = 272;
constexpr int FormLeave = 279;  // no key produces it; F10 is translated to it
constexpr int CtrlEnter = 280;
constexpr int CtrlPgUp = 284;
constexpr int CtrlPgDn = 288;

constexpr int ctrl(char letter) { return 577 + (letter - 'A'); }  // Ctrl-A 577 .. Ctrl-Z 602
constexpr int alt(char letter) { return 1089 + (letter - 'A'); }  // Alt-A 1089 .. Alt-Z 1114
constexpr int F(int n) { return 2048 + n; }                       // F1 2049 .. F12 2060

// The keycode of a PC keystroke (character code, scan code); 0 for a keystroke with no keycode.
int fromKeystroke(platform::Keystroke keystroke);

// The keystroke that produces a keycode, for feeding keys into the queue (tests, the console).
// Gives (0, 0) for keycodes that no keystroke produces.
platform::Keystroke toKeystroke(int keycode);

}  // namespace vandara::rt::key
