// PUTKBD2: puts keystrokes into the local keyboard queue, in place of whatever waits there, so
// that the screens read the caller's keys (and keys a screen queues for itself) as local ones.
#pragma once

#include <string_view>

#include "platform/pc_keys.h"

namespace vandara {

// The key string is read as groups: 0x00, scan code, character code for an extended key; any
// other byte c for the plain key c (scan code 0). Keys waiting before are lost; at most the
// first 15 keystrokes are stored. A group cut short by the end of the string is dropped.
void PUTKBD2(std::string_view keys);

// A keystroke as a key group: 0x00, scan code, character code.
template <platform::Keystroke key>
inline constexpr char kGroupBytes[3] = {'\0', static_cast<char>(key.scan), static_cast<char>(key.ch)};
template <platform::Keystroke key>
inline constexpr std::string_view groupOf{kGroupBytes<key>, 3};

// The groups of the keys callers have, and that the screens queue for themselves.
namespace keygroup {
namespace pc = platform::pc;
inline constexpr std::string_view Esc = groupOf<pc::kEscape>, Enter = groupOf<pc::kEnter>,
                                  Backspace = groupOf<pc::kBackspace>, Tab = groupOf<pc::kTab>, Up = groupOf<pc::kUp>,
                                  Down = groupOf<pc::kDown>, Left = groupOf<pc::kLeft>, Right = groupOf<pc::kRight>,
                                  Home = groupOf<pc::kHome>, End = groupOf<pc::kEnd>, PgUp = groupOf<pc::kPgUp>,
                                  PgDn = groupOf<pc::kPgDn>, CtrlPgUp = groupOf<pc::kCtrlPgUp>,
                                  CtrlPgDn = groupOf<pc::kCtrlPgDn>, Ins = groupOf<pc::kIns>, Del = groupOf<pc::kDel>;
template <int n>
inline constexpr std::string_view F = groupOf<pc::F(n)>;
}  // namespace keygroup

}  // namespace vandara
