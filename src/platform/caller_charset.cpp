// The probe's exchange and the UTF-8 forms of the caller's bytes both ways.
#include "platform/caller_charset.h"

#include <algorithm>
#include <utility>

#include "platform/cp437.h"

namespace vandara::platform {

namespace {
constexpr std::string_view kAskPosition = "\x1b[6n";
// The probe starts in column 1: at the right edge of a terminal that does not wrap, the character
// would overwrite the last column and move the cursor nowhere.
constexpr std::string_view kToColumnOne = "\r";
// é: two glyphs on a terminal that shows the bytes as code page 437 (or Latin-1), one on a UTF-8
// terminal; both bytes are printable in every 8-bit set, so no terminal takes them for controls.
constexpr std::string_view kProbeCharacter = "\xc3\xa9";

struct Answer {
    size_t at = 0, length = 0;
    int row = 0, col = 0;
};

// A cursor position report, ESC [ row ; column R, anywhere in the bytes.
std::optional<Answer> findAnswer(const std::vector<uint8_t>& bytes) {
    for (size_t at = 0; at + 1 < bytes.size(); ++at) {
        if (bytes[at] != 0x1B || bytes[at + 1] != '[') continue;
        size_t i = at + 2;
        int numbers[2] = {0, 0};
        bool good = true;
        for (int n = 0; n < 2 && good; ++n) {
            const size_t digits = i;
            for (; i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9' && i - digits < 4; ++i)
                numbers[n] = numbers[n] * 10 + (bytes[i] - '0');
            const uint8_t expected = n == 0 ? ';' : 'R';
            good = i > digits && i < bytes.size() && bytes[i] == expected;
            ++i;
        }
        if (good) return Answer{at, i - at, numbers[0], numbers[1]};
    }
    return std::nullopt;
}

std::string positionAt(int row, int col) { return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H"; }

// The length of the UTF-8 character that a byte starts, or 0 when it starts none.
size_t utf8Length(uint8_t byte) {
    if (byte >= 0xC2 && byte <= 0xDF) return 2;
    if (byte >= 0xE0 && byte <= 0xEF) return 3;
    if (byte >= 0xF0 && byte <= 0xF4) return 4;
    return 0;
}

bool continuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }
}  // namespace

void CallerCharset::force(Charset charset) {
    charset_ = charset;
    forced_ = true;
}

void CallerCharset::encode(uint8_t byte, std::vector<uint8_t>& out) {
    if (!glyphNext_ && byte == kGlyphEscape) {
        glyphNext_ = true;
        return;
    }
    const bool shown = std::exchange(glyphNext_, false);
    // A control byte to show where no glyph can be sent: a blank, as the PC shows NUL.
    if (shown && isControlByte(byte) && (charset_ == Charset::Cp437 || byte == 0)) {
        out.push_back(' ');
        return;
    }
    if (charset_ == Charset::Cp437 || (byte < 0x80 && !shown)) {
        out.push_back(byte);
        return;
    }
    std::string glyph;
    appendUtf8(glyph, cp437ToUnicode(byte));
    out.insert(out.end(), glyph.begin(), glyph.end());
}

std::string CallerCharset::startProbe(Clock::time_point now) {
    if (forced_ || probe_ != Probe::Idle) return {};
    probe_ = Probe::FirstAnswer;
    probeDeadline_ = now + kAnswerWait;
    return std::string(kToColumnOne) + std::string(kAskPosition);
}

void CallerCharset::receive(std::span<const uint8_t> bytes, Clock::time_point now, std::vector<uint8_t>& keys,
                            std::string& send) {
    if (!probing()) {
        decode(bytes, now, keys);
        return;
    }
    held_.insert(held_.end(), bytes.begin(), bytes.end());
    takeAnswers(now, send);
    if (!probing()) releaseHeld(now, keys);
}

void CallerCharset::takeAnswers(Clock::time_point now, std::string& send) {
    while (probing()) {
        const std::optional<Answer> answer = findAnswer(held_);
        if (!answer) return;
        held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(answer->at),
                    held_.begin() + static_cast<std::ptrdiff_t>(answer->at + answer->length));
        if (probe_ == Probe::FirstAnswer) {
            first_ = {answer->row, answer->col};
            probe_ = Probe::SecondAnswer;
            probeDeadline_ = now + kAnswerWait;
            send += kProbeCharacter;
            send += kAskPosition;
            continue;
        }
        const int moved = answer->row == first_.row ? answer->col - first_.col : 2;
        finish(moved == 1 ? Charset::Utf8 : Charset::Cp437, std::clamp(moved, 1, 2), send);
    }
}

// Blanks what the probe drew and puts the cursor back where it stood.
void CallerCharset::finish(Charset found, int drawn, std::string& send) {
    charset_ = found;
    probe_ = Probe::Done;
    if (drawn == 0) return;
    send += positionAt(first_.row, first_.col) + std::string(static_cast<size_t>(drawn), ' ') +
            positionAt(first_.row, first_.col);
}

// What the caller typed while the probe ran, now that the set is known.
void CallerCharset::releaseHeld(Clock::time_point now, std::vector<uint8_t>& keys) {
    std::vector<uint8_t> held;
    held.swap(held_);
    decode(held, now, keys);
}

std::optional<CallerCharset::Clock::time_point> CallerCharset::deadline() const {
    if (probing()) return probeDeadline_;
    if (!partial_.empty()) return partialSince_ + kCharacterWait;
    return std::nullopt;
}

void CallerCharset::expire(Clock::time_point now, std::vector<uint8_t>& keys, std::string& send) {
    const std::optional<Clock::time_point> due = deadline();
    if (!due || now < *due) return;
    if (!probing()) {
        releasePartial(keys);
        return;
    }
    // No answer: code page 437. After the first answer the character went out, two cells wide.
    finish(Charset::Cp437, probe_ == Probe::SecondAnswer ? 2 : 0, send);
    releaseHeld(now, keys);
}

// In UTF-8 a typed character is taken whole and dropped, as the key table lacks it; bytes that
// begin no character (a single 224 among them) stand as they are.
void CallerCharset::decode(std::span<const uint8_t> bytes, Clock::time_point now, std::vector<uint8_t>& keys) {
    if (charset_ == Charset::Cp437) {
        keys.insert(keys.end(), bytes.begin(), bytes.end());
        return;
    }
    for (uint8_t byte : bytes) {
        if (!partial_.empty()) {
            if (continuation(byte)) {
                partial_.push_back(byte);
                if (partial_.size() == partialNeeds_) partial_.clear();
                continue;
            }
            releasePartial(keys);
        }
        if (const size_t length = utf8Length(byte)) {
            partial_.push_back(byte);
            partialNeeds_ = length;
            partialSince_ = now;
            continue;
        }
        keys.push_back(byte);
    }
}

void CallerCharset::releasePartial(std::vector<uint8_t>& keys) {
    keys.insert(keys.end(), partial_.begin(), partial_.end());
    partial_.clear();
}

}  // namespace vandara::platform
