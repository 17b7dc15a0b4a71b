// Code page 437 from UTF-8, and the wrapping of lines.
#include "feeds/imported_text.h"

#include "feeds/feed_items.h"
#include "platform/cp437.h"
#include "platform/utf8.h"

namespace vandara::sysop {

namespace {
// Turns UTF-8 from another calendar into code page 437 text of a fixed width. cp437OfUtf8 takes
// the input one sequence at a time, decodes it and appends nothing, one byte or a short
// look-alike, so the result can be shorter or longer than the input. The description and the text
// both convert first and measure afterwards, which makes the width count code page 437 bytes and
// never splits a UTF-8 sequence.
constexpr size_t kWidth = FixedString<70>::size();

// Relies on the length that utf8Length found and checks nothing itself. The mask strips the length
// bits from the lead byte: for C3 A9 it is 0xFF >> 3 = 0x1F, which leaves 3, and 3 << 6 | 0x29
// gives 0xE9.
char32_t codePoint(std::string_view text, size_t at, size_t length) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
    if (length == 1) return byte(0);
    char32_t value = byte(0) & (0xFF >> (length + 1));
    for (size_t i = 1; i < length; ++i) value = (value << 6) | (byte(i) & 0x3F);
    return value;
}

// What stands for a character code page 437 lacks; nothing when none does.
std::string_view lookAlike(char32_t c) {
    switch (c) {
        case U'\u2018':
        case U'\u2019':
        case U'\u201A':
        case U'\u201B':
        case U'\u2032':
        case U'\u00B4': return "'";
        case U'\u201C':
        case U'\u201D':
        case U'\u201E':
        case U'\u201F':
        case U'\u2033': return "\"";
        case U'\u2010':
        case U'\u2011':
        case U'\u2012':
        case U'\u2013':
        case U'\u2014':
        case U'\u2015':
        case U'\u2212': return "-";
        case U'\u2026': return "...";
        case U'\u2022': return "\xF9";
        case U'\u2002':
        case U'\u2003':
        case U'\u2009':
        case U'\u202F': return " ";
        case U'\u20AC': return "EUR";
        default: return {};
    }
}

// U+200B and U+FEFF are no combining marks but have no width either, so they are dropped with
// them.
bool combining(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F) || c == 0x200B || c == 0xFEFF;
}

void appendCp437(std::string& out, char32_t c) {
    if (c == '\t' || c == '\n' || c == '\r' || c == U'\u00A0') {
        out += ' ';
        return;
    }
    if (combining(c)) return;
    // A byte below 32 or 127 would reach callers' terminals and the bulletins as a control byte.
    if (const auto byte = platform::unicodeToCp437(c); byte && *byte >= 0x20 && *byte != 0x7F) {
        out += static_cast<char>(*byte);
        return;
    }
    const std::string_view alike = lookAlike(c);
    out += alike.empty() ? "?" : alike;
}
}  // namespace

std::string cp437OfUtf8(std::string_view utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const size_t n = platform::utf8Length(utf8, i);
        // A byte that begins no sequence costs one "?" and the scan resumes at the next byte, so
        // the loop moves on whatever the input.
        if (n == 0) {
            out += '?';
            ++i;
            continue;
        }
        appendCp437(out, codePoint(utf8, i, n));
        i += n;
    }
    return out;
}

std::string importedDesc(std::string_view utf8) { return cp437OfUtf8(utf8).substr(0, kWidth); }

TextLines importedText(std::string_view utf8) {
    TextLines lines;
    size_t used = 0;
    const auto put = [&](std::string_view line) {
        if (used < lines.size()) lines[used++] = line;
    };
    while (used < lines.size()) {
        const size_t end = utf8.find('\n');
        std::string_view paragraph = utf8.substr(0, end);
        if (paragraph.ends_with('\r')) paragraph.remove_suffix(1);
        std::string rest = cp437OfUtf8(paragraph);
        // For a line of blanks alone find_last_not_of gives npos, and npos + 1 is 0: the line
        // becomes empty but still takes its place.
        rest.erase(rest.find_last_not_of(' ') + 1);
        while (rest.size() > kWidth) {
            // The search starts at index 70, one past the line, so a word that ends exactly at
            // column 70 stays whole.
            size_t cut = rest.rfind(' ', kWidth);
            size_t next = cut;
            // With only blanks before the cut, breaking there would put out an empty line, so this
            // too is cut at the full width.
            if (cut == std::string::npos || rest.find_first_not_of(' ') >= cut) {
                cut = next = kWidth;  // a word longer than the line
            } else {
                while (next < rest.size() && rest[next] == ' ') ++next;
                while (cut > 0 && rest[cut - 1] == ' ') --cut;
            }
            put(std::string_view(rest).substr(0, cut));
            rest.erase(0, next);
        }
        put(rest);
        if (end == std::string_view::npos) break;
        utf8.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace vandara::sysop
