// The keys terminals send, as PC keystrokes: one table of byte sequences, each entry with the
// terminals that send it and the lines it holds on (the local console's terminal, a caller's
// terminal at the far end of a line). The key decoder reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard_queue.h"

namespace vandara::platform {

// Where an entry holds. Most keys mean the same on both; a few do not (Ctrl-C is Ctrl-Break at
// the console and a fresh screen for a caller), and no caller's bytes may give an Alt key.
enum class KeyLine : uint8_t { Console = 1, Caller = 2, Both = 3 };

constexpr bool holdsOn(KeyLine entry, KeyLine line) {
    return (static_cast<uint8_t>(entry) & static_cast<uint8_t>(line)) != 0;
}

// What a key gives: a keystroke for the keyboard queue, or an act of its own.
struct DecodedKey {
    enum class Kind : uint8_t {
        Keystroke,
        CtrlBreak,  // the program's Ctrl-Break
        Redraw,     // the caller asks for a fresh screen
    };
    Kind kind = Kind::Keystroke;
    Keystroke keystroke{};
    bool operator==(const DecodedKey&) const = default;
};

// No entry is longer: the decoder stops keeping the bytes of a sequence beyond this.
inline constexpr size_t kLongestKeySequence = 32;

struct KeySequence {
    std::string_view bytes;
    DecodedKey key;
    KeyLine lines = KeyLine::Both;
};

class KeyTable {
public:
    // The standard entries and then `extra`, which win over standard entries of the same bytes
    // and line.
    explicit KeyTable(std::span<const KeySequence> extra = {});

    // The key these whole bytes give on that line; nothing when the table lacks them there.
    std::optional<DecodedKey> find(std::string_view bytes, KeyLine line) const;

private:
    struct Entry {
        std::string bytes;
        DecodedKey key;
        KeyLine lines;
    };
    void add(std::string bytes, DecodedKey key, KeyLine lines);

    std::vector<Entry> entries_;  // sorted by bytes; of equal bytes, the later added first
};

// The table the console and every caller's line read.
const KeyTable& standardKeyTable();

}  // namespace vandara::platform
