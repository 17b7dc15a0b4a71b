// String helpers over blank-padded text.
#include "values/strings.h"

#include <charconv>
#include <limits>

namespace vandara::rt {

// Treats only the space character as blank, here and in the helpers below, so a tab or a zero byte
// counts as text. clip, trim and sameText rest on clipView, while pad, rightJustify and center
// give exactly the width asked for. leadingNumber finds the numeric start of a text and leaves the
// conversion to parseNumber.
bool isBlank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

std::string clip(std::string_view text) { return std::string(clipView(text)); }

std::string trim(std::string_view text) {
    const std::string_view clipped = clipView(text);
    const size_t start = clipped.find_first_not_of(' ');
    return start == std::string_view::npos ? std::string{} : std::string(clipped.substr(start));
}

int compareText(std::string_view a, std::string_view b) {
    const size_t n = std::max(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Unsigned, so bytes from 128 up sort after ASCII even where char is signed.
        const auto ca = static_cast<unsigned char>(i < a.size() ? a[i] : ' ');
        const auto cb = static_cast<unsigned char>(i < b.size() ? b[i] : ' ');
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return 0;
}

bool sameText(std::string_view a, std::string_view b) { return clipView(a) == clipView(b); }

std::string pad(std::string_view text, size_t width) {
    std::string out(text.substr(0, width));
    out.resize(width, ' ');
    return out;
}

std::string rightJustify(std::string_view text, size_t width) {
    // Cutting first keeps the subtraction below from wrapping; a long text keeps its left part.
    const std::string_view cut = text.substr(0, width);
    return std::string(width - cut.size(), ' ') + std::string(cut);
}

std::string center(std::string_view text, size_t width) {
    const std::string inner = trim(text).substr(0, width);
    // Width 8 and a text of 3 give (5 + 1) / 2 = 3 blanks before it and 2 after.
    const size_t before = (width - inner.size() + 1) / 2;
    return pad(std::string(before, ' ') + inner, width);
}

std::string number(int64_t value) { return std::to_string(value); }

std::optional<int64_t> parseNumber(std::string_view text) {
    std::string digits = trim(text);
    // from_chars takes a minus but no plus, so the plus is dropped. "+-5" keeps its plus and is
    // refused rather than read as -5.
    if (digits.size() > 1 && digits[0] == '+' && digits[1] != '-') digits.erase(0, 1);
    int64_t value = 0;
    const char* end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, value);
    // Stopping short of the end refuses "12x"; ec catches numbers beyond 64 bits.
    if (digits.empty() || ec != std::errc{} || ptr != end) return std::nullopt;
    return value;
}

int64_t leadingNumber(std::string_view text) {
    size_t end = text.find_first_not_of(' ');
    if (end == std::string_view::npos) return 0;
    const bool negative = text[end] == '-';
    if (negative || text[end] == '+') ++end;
    const size_t firstDigit = end;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == firstDigit) return 0;
    if (const std::optional<int64_t> value = parseNumber(text.substr(0, end))) return *value;
    // The part passed on holds only blanks, one sign at most and digits, so parseNumber can fail
    // here only on size.
    return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
}

}  // namespace vandara::rt
