// PUTKBD2: puts keystrokes into the local keyboard queue, in place of whatever waits there, so
// that the screens read the caller's keys (and keys a screen queues for itself) as local ones.
#pragma once

#include <string_view>

namespace vandara {

// The key string is read as groups: 0x00, scan code, character code for an extended key; any
// other byte c for the plain key c (scan code 0). Keys waiting before are lost; at most the
// first 15 keystrokes are stored. A group cut short by the end of the string is dropped.
void PUTKBD2(std::string_view keys);

// The groups of the keys the screens queue for themselves.
namespace keygroup {
inline constexpr std::string_view Esc{"\x00\x01\x1b", 3};
inline constexpr std::string_view Enter{"\x00\x1c\x0d", 3};
inline constexpr std::string_view Backspace{"\x00\x0e\x08", 3};
inline constexpr std::string_view Up{"\x00\x48\x00", 3};
inline constexpr std::string_view Down{"\x00\x50\x00", 3};
inline constexpr std::string_view Left{"\x00\x4b\x00", 3};
inline constexpr std::string_view Right{"\x00\x4d\x00", 3};
}  // namespace keygroup

}  // namespace vandara
