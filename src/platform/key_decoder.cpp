// The key sequence table and the loop that matches bytes against it.
#include "platform/key_decoder.h"

#include <algorithm>
#include <vector>

#include "platform/ascii_case.h"
#include "platform/cp437.h"
#include "platform/pc_keys.h"

namespace vandara::platform {

namespace {
constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kCtrlC = 0x03;

using namespace pc;  // the keystrokes of the keys, by name

struct Sequence {
    std::string_view bytes;
    Keystroke key;
};

// What terminals send for the keys that are not characters. Where terminals differ, each form is
// its own entry.
constexpr Sequence kKeySequences[] = {
    {"\x1b[A", kUp},      // xterm, VT100, Linux console, rxvt (normal cursor keys)
    {"\x1b[B", kDown},    // "
    {"\x1b[C", kRight},   // "
    {"\x1b[D", kLeft},    // "
    {"\x1bOA", kUp},      // xterm, VT100 in application cursor mode
    {"\x1bOB", kDown},    // "
    {"\x1bOC", kRight},   // "
    {"\x1bOD", kLeft},    // "
    {"\x1b[H", kHome},    // xterm
    {"\x1bOH", kHome},    // xterm in application cursor mode
    {"\x1b[1~", kHome},   // Linux console, VT220, screen and tmux
    {"\x1b[7~", kHome},   // rxvt
    {"\x1b[F", kEnd},     // xterm
    {"\x1bOF", kEnd},     // xterm in application cursor mode
    {"\x1b[4~", kEnd},    // Linux console, VT220, screen and tmux
    {"\x1b[8~", kEnd},    // rxvt
    {"\x1b[2~", kIns},    // xterm, VT220, Linux console, rxvt
    {"\x1b[3~", kDel},    // "
    {"\x1b[5~", kPgUp},   // "
    {"\x1b[6~", kPgDn},   // "
    {"\x1b[5;5~", kCtrlPgUp},  // xterm and the terminals that follow its modifier form
    {"\x1b[6;5~", kCtrlPgDn},  // "
    {"\x1b[5^", kCtrlPgUp},    // rxvt
    {"\x1b[6^", kCtrlPgDn},    // rxvt
    {"\x1b[Z", kShiftTab},     // xterm, Linux console, rxvt
    {"\x1bOM", kEnter},        // keypad Enter in application keypad mode
    {"\x1bOP", F(1)},     // xterm, VT100 (PF1 to PF4)
    {"\x1bOQ", F(2)},     // "
    {"\x1bOR", F(3)},     // "
    {"\x1bOS", F(4)},     // "
    {"\x1b[11~", F(1)},   // rxvt, xterm in VT220 mode
    {"\x1b[12~", F(2)},   // "
    {"\x1b[13~", F(3)},   // "
    {"\x1b[14~", F(4)},   // "
    {"\x1b[[A", F(1)},    // Linux console
    {"\x1b[[B", F(2)},    // "
    {"\x1b[[C", F(3)},    // "
    {"\x1b[[D", F(4)},    // "
    {"\x1b[[E", F(5)},    // "
    {"\x1b[15~", F(5)},   // xterm, rxvt
    {"\x1b[17~", F(6)},   // xterm, VT220, Linux console, rxvt
    {"\x1b[18~", F(7)},   // "
    {"\x1b[19~", F(8)},   // "
    {"\x1b[20~", F(9)},   // "
    {"\x1b[21~", F(10)},  // "
    {"\x1b[23~", F(11)},  // "
    {"\x1b[24~", F(12)},  // "
};

struct Entry {
    std::string bytes;
    DecodedKey key;
    bool operator<(const Entry& other) const { return bytes < other.bytes; }
};

// Every sequence the decoder knows, sorted by bytes.
std::vector<Entry> buildTable() {
    std::vector<Entry> table;
    auto add = [&](std::string bytes, Keystroke key) { table.push_back({std::move(bytes), {key}}); };
    for (const Sequence& s : kKeySequences) add(std::string(s.bytes), s.key);
    for (int ch = 0x20; ch < 0x7F; ++ch) add(std::string(1, static_cast<char>(ch)),
                                              {static_cast<uint8_t>(ch), scan::of(static_cast<char>(ch))});
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        const auto control = static_cast<uint8_t>(letter - 'a' + 1);
        add(std::string(1, static_cast<char>(control)), {control, scan::of(letter)});
        add(std::string{static_cast<char>(kEsc), letter}, alt(letter));  // Alt: ESC, then the letter
        add(std::string{static_cast<char>(kEsc), ascii::upper(letter)}, alt(letter));
    }
    // Control bytes that are keys of their own rather than Ctrl-letters; later entries win.
    add("\x7f", kBackspace);  // most terminals' Backspace
    add("\x08", kBackspace);  // Backspace on terminals that send Ctrl-H
    add("\x09", kTab);
    add("\x0d", kEnter);
    add("\x0a", kCtrlEnter);  // Ctrl-J, what a terminal has for Ctrl-Enter
    add("\x1b", kEscape);
    table.push_back({"\x03", {{}, true}});
    // Characters typed as UTF-8 that code page 437 has above ASCII.
    for (int b = 0x80; b < 0x100; ++b) {
        std::string utf8;
        appendUtf8(utf8, cp437ToUnicode(static_cast<uint8_t>(b)));
        add(utf8, {static_cast<uint8_t>(b), 0});
    }
    std::stable_sort(table.begin(), table.end());
    // Keep the last entry of each run of equal bytes.
    std::vector<Entry> unique;
    for (Entry& e : table) {
        if (!unique.empty() && unique.back().bytes == e.bytes)
            unique.back() = std::move(e);
        else
            unique.push_back(std::move(e));
    }
    return unique;
}

const std::vector<Entry>& table() {
    static const std::vector<Entry> instance = buildTable();
    return instance;
}

struct Match {
    const Entry* exact = nullptr;  // an entry with exactly these bytes
    bool longer = false;           // some entry continues these bytes
};

Match match(std::string_view bytes) {
    const auto& t = table();
    auto it = std::lower_bound(t.begin(), t.end(), bytes,
                               [](const Entry& e, std::string_view b) { return e.bytes < b; });
    Match m;
    if (it != t.end() && it->bytes == bytes) m.exact = &*it++;
    m.longer = it != t.end() && it->bytes.starts_with(bytes);
    return m;
}

// The bytes that end a control sequence: ECMA-48's final bytes, and rxvt's '$' for shifted keys.
bool endsControlSequence(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || b == '$'; }

bool startsAnew(unsigned char b) { return b == kEsc || b == kCtrlC; }
}  // namespace

KeyDecoder::KeyDecoder(Sink sink) : sink_(std::move(sink)) {}

void KeyDecoder::feed(std::string_view bytes, Clock::time_point now) {
    tick(now);
    for (unsigned char b : bytes) feedByte(b);
    if (!bytes.empty()) lastByte_ = now;
}

void KeyDecoder::tick(Clock::time_point now) {
    if (auto due = deadline(); due && now >= *due) settle();
}

std::optional<KeyDecoder::Clock::time_point> KeyDecoder::deadline() const {
    if (pending_.empty() && !skipping_) return std::nullopt;
    return lastByte_ + kEscapeTimeout;
}

void KeyDecoder::feedByte(unsigned char b) {
    if (skipping_) {
        if (!startsAnew(b)) {
            if (endsControlSequence(b)) skipping_ = false;
            return;
        }
        skipping_ = false;
    }
    pending_ += static_cast<char>(b);
    const Match m = match(pending_);
    if (m.longer) return;  // a longer key may follow: wait for it (or for the time-out)
    if (m.exact) {
        sink_(m.exact->key);
        pending_.clear();
        return;
    }
    // Nothing starts with these bytes.
    pending_.pop_back();
    if (pending_.empty()) return;  // a byte that is no key on its own: dropped
    const bool escape = static_cast<unsigned char>(pending_[0]) == kEsc;
    if (!escape || startsAnew(b)) {
        // ESC and Ctrl-C always begin a new key; a broken UTF-8 character loses only itself.
        settle();
        feedByte(b);
        return;
    }
    // An unknown escape sequence is dropped whole, up to the end of a control sequence.
    if (pending_.size() >= 2 && pending_[1] == '[' && !endsControlSequence(b) && b >= 0x20 && b < 0x7F)
        skipping_ = true;
    pending_.clear();
}

void KeyDecoder::settle() {
    if (!pending_.empty()) {
        if (const Entry* e = match(pending_).exact) sink_(e->key);
        pending_.clear();
    }
    skipping_ = false;
}

}  // namespace vandara::platform
