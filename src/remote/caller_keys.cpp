// The table of what callers' terminals send for their keys, and the reading of one escape or
// control sequence (ESC, intermediates, final byte; ESC [ parameters, intermediates, final byte;
// ESC O and one byte) to its end.
#include "remote/caller_keys.h"

#include <array>
#include <string_view>

#include "remote/putkbd2.h"

namespace vandara {

namespace {
using Kind = CallerKey::Kind;

constexpr char kEsc = 0x1B;

using namespace keygroup;  // the groups the tables put, by key name
constexpr std::string_view kRedraw;  // stands for the redraw, which puts no key

struct Entry {
    std::string_view bytes;
    std::string_view keys;  // kRedraw for the redraw
};

// One entry per sequence. F9 and F10 reach the screens as Ctrl-Enter and the form-leaving key
// through the program's key translations.
constexpr Entry kSequences[] = {
    {"\x1b[A", Up},           // every ANSI terminal, cursor keys in normal mode
    {"\x1b[B", Down},         // "
    {"\x1b[C", Right},        // "
    {"\x1b[D", Left},         // "
    {"\x1bOA", Up},           // xterm, VT100 and their kin with cursor keys in application mode
    {"\x1bOB", Down},         // "
    {"\x1bOC", Right},        // "
    {"\x1bOD", Left},         // "
    {"\x1b[H", Home},         // xterm, and ANSI-BBS clients
    {"\x1b[F", End},          // xterm
    {"\x1b[K", End},          // ANSI-BBS clients
    {"\x1bOH", Home},         // xterm with cursor keys in application mode
    {"\x1bOF", End},          // "
    {"\x1b[1~", Home},        // VT220, the Linux console, screen and tmux, PuTTY
    {"\x1b[4~", End},         // "
    {"\x1b[7~", Home},        // rxvt
    {"\x1b[8~", End},         // rxvt
    {"\x1b[5~", PgUp},        // xterm, VT220, the Linux console, rxvt, PuTTY
    {"\x1b[6~", PgDn},        // "
    {"\x1b[V", PgUp},         // ANSI-BBS clients
    {"\x1b[U", PgDn},         // ANSI-BBS clients
    {"\x1b[5;5~", CtrlPgUp},  // xterm and the terminals that take up its modifier form
    {"\x1b[6;5~", CtrlPgDn},  // "
    {"\x1b[2~", Ins},         // xterm, VT220, the Linux console, rxvt, PuTTY
    {"\x1b[3~", Del},         // "
    {"\x1b[@", Ins},          // ANSI-BBS clients
    {"\x1b[11~", F<1>},         // rxvt, PuTTY, xterm in VT220 mode
    {"\x1b[12~", F<2>},         // "
    {"\x1b[13~", F<3>},         // "
    {"\x1b[14~", F<4>},         // "
    {"\x1b[15~", F<5>},         // xterm, rxvt, PuTTY
    {"\x1b[17~", F<6>},         // xterm, VT220, the Linux console, rxvt, PuTTY
    {"\x1b[18~", F<7>},         // "
    {"\x1b[19~", F<8>},         // "
    {"\x1b[20~", F<9>},         // "
    {"\x1b[21~", F<10>},        // "
    {"\x1b[23~", F<11>},        // "
    {"\x1b[24~", F<12>},        // "
    {"\x1bOP", kRedraw},       // VT100 PF1: the caller asks for a fresh screen
    {"\x1bOQ", F<2>},           // VT100 PF2
    {"\x1bOw", F<3>},           // VT100 keypad, as the door's callers have always had them
    {"\x1bOx", F<4>},           // "
    {"\x1bOt", F<5>},           // "
    {"\x1bOu", F<6>},           // "
    {"\x1bOq", F<7>},           // "
    {"\x1bOr", F<8>},           // "
    {"\x1bOp", F<10>},          // "
};

constexpr Entry kSingles[] = {
    {"\r", Enter},      // Enter (a line that sends CR LF or CR NUL gives CR alone)
    {"\b", Backspace},  // Backspace as Ctrl-H
    {"\x7f", Del},      // DEL, which most terminals send for their Backspace key
    {"\xe0", Ins},      // as a single byte only: the door's callers have always had it so
    {"\t", Tab},
    {"\x03", kRedraw},   // Ctrl-C
};

constexpr std::array<char, 95> kPrintables = [] {
    std::array<char, 95> chars{};
    for (int i = 0; i < 95; ++i) chars[static_cast<size_t>(i)] = static_cast<char>(' ' + i);
    return chars;
}();

bool inRange(char c, int low, int high) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= low && byte <= high;
}

CallerKey fromTable(std::string_view bytes, const Entry* begin, const Entry* end) {
    for (const Entry* e = begin; e != end; ++e) {
        if (e->bytes != bytes) continue;
        if (e->keys.empty()) return {Kind::Redraw, {}, bytes.size()};
        return {Kind::Key, e->keys, bytes.size()};
    }
    return {Kind::Nothing, {}, bytes.size()};
}

// The length of the sequence that starts with ESC at the front of the input; 0 when the input
// ends inside it. A byte that cannot stand inside a sequence (a control, or one above 126) ends
// the sequence before it, unfinished and dropped; it starts anew.
size_t sequenceLength(std::string_view in) {
    size_t i = 1;
    if (i == in.size()) return 0;
    if (in[i] == '[') {  // parameters and intermediates, then the final byte
        for (++i; i < in.size() && inRange(in[i], 0x20, 0x3F); ++i) {}
        if (i == in.size()) return 0;
        return inRange(in[i], 0x40, 0x7E) ? i + 1 : i;
    }
    if (in[i] == 'O') {  // one byte after it
        if (++i == in.size()) return 0;
        return inRange(in[i], 0x20, 0x7E) ? i + 1 : i;
    }
    for (; i < in.size() && inRange(in[i], 0x20, 0x2F); ++i) {}  // intermediates, then the final byte
    if (i == in.size()) return 0;
    return inRange(in[i], 0x30, 0x7E) ? i + 1 : i;
}

bool startsSequence(std::string_view in) { return in.size() == 1 || inRange(in[1], 0x20, 0x7E); }
}  // namespace

CallerKey readCallerKey(std::string_view input) {
    const char first = input.front();
    if (first != kEsc) {
        if (inRange(first, 0x20, 0x7E))
            return {Kind::Key, std::string_view(&kPrintables[static_cast<size_t>(first - ' ')], 1), 1};
        return fromTable(input.substr(0, 1), std::begin(kSingles), std::end(kSingles));
    }
    // ESC before another ESC, a control or a byte above 126 begins no sequence: it is Esc.
    if (!startsSequence(input)) return {Kind::Key, Esc, 1};
    const size_t length = sequenceLength(input);
    if (length == 0) return {Kind::Unfinished, {}, 0};
    return fromTable(input.substr(0, length), std::begin(kSequences), std::end(kSequences));
}

CallerKey readCutShort(std::string_view input) {
    const CallerKey key = readCallerKey(input);
    if (key.kind != Kind::Unfinished) return key;
    if (input.size() == 1) return {Kind::Key, Esc, 1};
    return {Kind::Nothing, {}, input.size()};
}

}  // namespace vandara
