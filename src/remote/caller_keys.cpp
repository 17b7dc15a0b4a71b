// The table of what callers' terminals send for their keys, and the reading of one escape or
// control sequence (ESC, intermediates, final byte; ESC [ parameters, intermediates, final byte;
// ESC O and one byte) to its end.
#include "remote/caller_keys.h"

#include <array>
#include <string_view>

namespace vandara {

namespace {
using namespace std::string_view_literals;
using Kind = CallerKey::Kind;

constexpr char kEsc = 0x1B;

// Key groups (0, scan code, character code) of the keys callers have.
constexpr auto kEscape = "\x00\x01\x1b"sv, kEnter = "\x00\x1c\x0d"sv, kBackspace = "\x00\x0e\x08"sv,
               kTab = "\x00\x0f\x09"sv, kUp = "\x00\x48\x00"sv, kDown = "\x00\x50\x00"sv, kLeft = "\x00\x4b\x00"sv,
               kRight = "\x00\x4d\x00"sv, kHome = "\x00\x47\x00"sv, kEnd = "\x00\x4f\x00"sv, kPgUp = "\x00\x49\x00"sv,
               kPgDn = "\x00\x51\x00"sv, kCtrlPgUp = "\x00\x84\x00"sv, kCtrlPgDn = "\x00\x76\x00"sv,
               kIns = "\x00\x52\x00"sv, kDel = "\x00\x53\x00"sv, kF1 = "\x00\x3b\x00"sv, kF2 = "\x00\x3c\x00"sv,
               kF3 = "\x00\x3d\x00"sv, kF4 = "\x00\x3e\x00"sv, kF5 = "\x00\x3f\x00"sv, kF6 = "\x00\x40\x00"sv,
               kF7 = "\x00\x41\x00"sv, kF8 = "\x00\x42\x00"sv, kF9 = "\x00\x43\x00"sv, kF10 = "\x00\x44\x00"sv,
               kF11 = "\x00\x85\x00"sv, kF12 = "\x00\x86\x00"sv;
constexpr std::string_view kRedraw;  // stands for the redraw, which puts no key

struct Entry {
    std::string_view bytes;
    std::string_view keys;  // kRedraw for the redraw
};

// One entry per sequence. F9 and F10 reach the screens as Ctrl-Enter and the form-leaving key
// through the program's key translations.
constexpr Entry kSequences[] = {
    {"\x1b[A", kUp},           // every ANSI terminal, cursor keys in normal mode
    {"\x1b[B", kDown},         // "
    {"\x1b[C", kRight},        // "
    {"\x1b[D", kLeft},         // "
    {"\x1bOA", kUp},           // xterm, VT100 and their kin with cursor keys in application mode
    {"\x1bOB", kDown},         // "
    {"\x1bOC", kRight},        // "
    {"\x1bOD", kLeft},         // "
    {"\x1b[H", kHome},         // xterm, and ANSI-BBS clients
    {"\x1b[F", kEnd},          // xterm
    {"\x1b[K", kEnd},          // ANSI-BBS clients
    {"\x1bOH", kHome},         // xterm with cursor keys in application mode
    {"\x1bOF", kEnd},          // "
    {"\x1b[1~", kHome},        // VT220, the Linux console, screen and tmux, PuTTY
    {"\x1b[4~", kEnd},         // "
    {"\x1b[7~", kHome},        // rxvt
    {"\x1b[8~", kEnd},         // rxvt
    {"\x1b[5~", kPgUp},        // xterm, VT220, the Linux console, rxvt, PuTTY
    {"\x1b[6~", kPgDn},        // "
    {"\x1b[V", kPgUp},         // ANSI-BBS clients
    {"\x1b[U", kPgDn},         // ANSI-BBS clients
    {"\x1b[5;5~", kCtrlPgUp},  // xterm and the terminals that take up its modifier form
    {"\x1b[6;5~", kCtrlPgDn},  // "
    {"\x1b[2~", kIns},         // xterm, VT220, the Linux console, rxvt, PuTTY
    {"\x1b[3~", kDel},         // "
    {"\x1b[@", kIns},          // ANSI-BBS clients
    {"\x1b[11~", kF1},         // rxvt, PuTTY, xterm in VT220 mode
    {"\x1b[12~", kF2},         // "
    {"\x1b[13~", kF3},         // "
    {"\x1b[14~", kF4},         // "
    {"\x1b[15~", kF5},         // xterm, rxvt, PuTTY
    {"\x1b[17~", kF6},         // xterm, VT220, the Linux console, rxvt, PuTTY
    {"\x1b[18~", kF7},         // "
    {"\x1b[19~", kF8},         // "
    {"\x1b[20~", kF9},         // "
    {"\x1b[21~", kF10},        // "
    {"\x1b[23~", kF11},        // "
    {"\x1b[24~", kF12},        // "
    {"\x1bOP", kRedraw},       // VT100 PF1: the caller asks for a fresh screen
    {"\x1bOQ", kF2},           // VT100 PF2
    {"\x1bOw", kF3},           // VT100 keypad, as the door's callers have always had them
    {"\x1bOx", kF4},           // "
    {"\x1bOt", kF5},           // "
    {"\x1bOu", kF6},           // "
    {"\x1bOq", kF7},           // "
    {"\x1bOr", kF8},           // "
    {"\x1bOp", kF10},          // "
};

constexpr Entry kSingles[] = {
    {"\r", kEnter},      // Enter (a line that sends CR LF or CR NUL gives CR alone)
    {"\b", kBackspace},  // Backspace as Ctrl-H
    {"\x7f", kDel},      // DEL, which most terminals send for their Backspace key
    {"\xe0", kIns},      // as a single byte only: the door's callers have always had it so
    {"\t", kTab},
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
    if (!startsSequence(input)) return {Kind::Key, kEscape, 1};
    const size_t length = sequenceLength(input);
    if (length == 0) return {Kind::Unfinished, {}, 0};
    return fromTable(input.substr(0, length), std::begin(kSequences), std::end(kSequences));
}

CallerKey readCutShort(std::string_view input) {
    const CallerKey key = readCallerKey(input);
    if (key.kind != Kind::Unfinished) return key;
    if (input.size() == 1) return {Kind::Key, kEscape, 1};
    return {Kind::Nothing, {}, input.size()};
}

}  // namespace vandara
