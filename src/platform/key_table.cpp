// The standard key table: the sequences of the keys that are not characters, with who sends them,
// and the families of keys built by rule (characters, Ctrl and Alt letters, UTF-8 characters).
#include "platform/key_table.h"

#include <algorithm>

#include "platform/ascii_case.h"
#include "platform/cp437.h"
#include "platform/pc_keys.h"

namespace vandara::platform {

namespace {
using namespace pc;  // the keystrokes of the keys, by name
constexpr KeyLine Both = KeyLine::Both, Console = KeyLine::Console, Caller = KeyLine::Caller;

constexpr DecodedKey key(Keystroke k) { return {DecodedKey::Kind::Keystroke, k}; }
constexpr DecodedKey kBreak{DecodedKey::Kind::CtrlBreak, {}};
constexpr DecodedKey kRedraw{DecodedKey::Kind::Redraw, {}};

// One entry per sequence a terminal sends. F9 and F10 reach the screens as Ctrl-Enter and the
// form-leaving key through the program's key translations.
constexpr KeySequence kSequences[] = {
    {"\x1b[A", key(kUp)},     // every ANSI terminal: xterm, VT100, the Linux console, rxvt, PuTTY, ANSI-BBS clients
    {"\x1b[B", key(kDown)},   // "
    {"\x1b[C", key(kRight)},  // "
    {"\x1b[D", key(kLeft)},   // "
    {"\x1bOA", key(kUp)},     // xterm, VT100 and their kin with cursor keys in application mode
    {"\x1bOB", key(kDown)},   // "
    {"\x1bOC", key(kRight)},  // "
    {"\x1bOD", key(kLeft)},   // "
    {"\x1b[H", key(kHome)},   // xterm, ANSI-BBS clients
    {"\x1b[F", key(kEnd)},    // xterm
    {"\x1b[K", key(kEnd)},    // ANSI-BBS clients
    {"\x1bOH", key(kHome)},   // xterm with cursor keys in application mode
    {"\x1bOF", key(kEnd)},    // "
    {"\x1b[1~", key(kHome)},  // VT220, the Linux console, screen, tmux, PuTTY
    {"\x1b[4~", key(kEnd)},   // "
    {"\x1b[7~", key(kHome)},  // rxvt
    {"\x1b[8~", key(kEnd)},   // rxvt
    {"\x1b[2~", key(kIns)},   // xterm, VT220, the Linux console, screen, tmux, rxvt, PuTTY
    {"\x1b[3~", key(kDel)},   // "
    {"\x1b[@", key(kIns)},    // ANSI-BBS clients
    {"\x1b[5~", key(kPgUp)},  // xterm, VT220, the Linux console, screen, tmux, rxvt, PuTTY
    {"\x1b[6~", key(kPgDn)},  // "
    {"\x1b[V", key(kPgUp)},   // ANSI-BBS clients
    {"\x1b[U", key(kPgDn)},   // ANSI-BBS clients
    {"\x1b[5;5~", key(kCtrlPgUp)},        // xterm and the terminals that take up its modifier form
    {"\x1b[6;5~", key(kCtrlPgDn)},        // "
    {"\x1b[5^", key(kCtrlPgUp)},          // rxvt
    {"\x1b[6^", key(kCtrlPgDn)},          // rxvt
    {"\x1b[11~", key(F(1))},              // rxvt, PuTTY, xterm in VT220 mode
    {"\x1b[12~", key(F(2))},              // "
    {"\x1b[13~", key(F(3))},              // "
    {"\x1b[14~", key(F(4))},              // "
    {"\x1b[[A", key(F(1))},               // the Linux console (terminfo linux: kf1 to kf5)
    {"\x1b[[B", key(F(2))},               // "
    {"\x1b[[C", key(F(3))},               // "
    {"\x1b[[D", key(F(4))},               // "
    {"\x1b[[E", key(F(5))},               // "
    {"\x1b[15~", key(F(5))},              // xterm, screen, tmux, rxvt, PuTTY
    {"\x1b[17~", key(F(6))},              // xterm, VT220, the Linux console, screen, tmux, rxvt, PuTTY
    {"\x1b[18~", key(F(7))},              // "
    {"\x1b[19~", key(F(8))},              // "
    {"\x1b[20~", key(F(9))},              // "
    {"\x1b[21~", key(F(10))},             // "
    {"\x1b[23~", key(F(11))},             // "
    {"\x1b[24~", key(F(12))},             // "
    {"\x1bOP", key(F(1)), Console},       // xterm, VT100, screen, tmux (PF1 to PF4)
    {"\x1bOP", kRedraw, Caller},          // the same PF1 from a caller asks for a fresh screen
    {"\x1bOQ", key(F(2))},                // "
    {"\x1bOR", key(F(3)), Console},       // "
    {"\x1bOS", key(F(4)), Console},       // "
    {"\x1bOw", key(F(3)), Caller},        // the VT100 keypad, as the door's callers have always had it
    {"\x1bOx", key(F(4)), Caller},        // "
    {"\x1bOt", key(F(5)), Caller},        // "
    {"\x1bOu", key(F(6)), Caller},        // "
    {"\x1bOq", key(F(7)), Caller},        // "
    {"\x1bOr", key(F(8)), Caller},        // "
    {"\x1bOp", key(F(10)), Caller},       // "
    {"\x1b[Z", key(kShiftTab), Console},  // xterm, the Linux console, screen, tmux, rxvt
    {"\x1bOM", key(kEnter), Console},     // keypad Enter in application keypad mode
    // Control bytes that are keys of their own, after the Ctrl-letters they would be.
    {"\x7f", key(kBackspace)},  // Backspace: xterm, screen, tmux, the Linux console, rxvt, PuTTY (kbs=^?)
    {"\x08", key(kBackspace)},  // Backspace: minicom, and terminals set to send Ctrl-H (kbs=^H)
    {"\x09", key(kTab)},
    {"\x0d", key(kEnter)},               // a line's CR LF and CR NUL have become CR alone
    {"\x0a", key(kCtrlEnter), Console},  // Ctrl-J, what a terminal has for Ctrl-Enter
    {"\x1b", key(kEscape)},
    {"\x03", kBreak, Console},    // Ctrl-C at the console is Ctrl-Break
    {"\x03", kRedraw, Caller},    // from a caller, a fresh screen
    {"\xe0", key(kIns), Caller},  // as a single byte only: the door's callers have always had it so
};
}  // namespace

KeyTable::KeyTable(std::span<const KeySequence> extra) {
    for (int ch = 0x20; ch < 0x7F; ++ch)
        add(std::string(1, static_cast<char>(ch)), key({static_cast<uint8_t>(ch), scan::of(static_cast<char>(ch))}),
            Both);
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        const auto control = static_cast<uint8_t>(letter - 'a' + 1);
        add(std::string(1, static_cast<char>(control)), key({control, scan::of(letter)}), Console);
        // Alt at the console's terminal: ESC, then the letter.
        add(std::string{'\x1b', letter}, key(alt(letter)), Console);
        add(std::string{'\x1b', ascii::upper(letter)}, key(alt(letter)), Console);
    }
    // The console's terminal types code page 437's characters above ASCII in UTF-8.
    for (int b = 0x80; b < 0x100; ++b) {
        std::string utf8;
        appendUtf8(utf8, cp437ToUnicode(static_cast<uint8_t>(b)));
        add(utf8, key({static_cast<uint8_t>(b), 0}), Console);
    }
    for (const KeySequence& s : kSequences) add(std::string(s.bytes), s.key, s.lines);
    for (const KeySequence& s : extra) add(std::string(s.bytes), s.key, s.lines);
}

void KeyTable::add(std::string bytes, DecodedKey key, KeyLine lines) {
    if (bytes.empty() || bytes.size() > kLongestKeySequence) return;
    // Before the first entry of the same bytes, so that the later one is found first.
    auto at = std::lower_bound(entries_.begin(), entries_.end(), bytes,
                               [](const Entry& e, const std::string& b) { return e.bytes < b; });
    entries_.insert(at, Entry{std::move(bytes), key, lines});
}

std::optional<DecodedKey> KeyTable::find(std::string_view bytes, KeyLine line) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), bytes,
                               [](const Entry& e, std::string_view b) { return e.bytes < b; });
    for (; it != entries_.end() && it->bytes == bytes; ++it)
        if (holdsOn(it->lines, line)) return it->key;
    return std::nullopt;
}

const KeyTable& standardKeyTable() {
    static const KeyTable table;
    return table;
}

}  // namespace vandara::platform
