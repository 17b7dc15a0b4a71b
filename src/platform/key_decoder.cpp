// Where a sequence ends, by the grammar of what terminals send, and what the table makes of it.
#include "platform/key_decoder.h"

namespace vandara::platform {

namespace {
constexpr unsigned char kEsc = 0x1B;

bool in(unsigned char b, int low, int high) { return b >= low && b <= high; }

// The length of the UTF-8 character that a byte starts; 0 when it starts none of two bytes or more.
size_t utf8Length(unsigned char b) {
    if (in(b, 0xC2, 0xDF)) return 2;
    if (in(b, 0xE0, 0xEF)) return 3;
    if (in(b, 0xF0, 0xF4)) return 4;
    return 0;
}
}  // namespace

KeyDecoder::KeyDecoder(const KeyProfile& profile, const KeyTable& table) : profile_(profile), table_(&table) {}

void KeyDecoder::feed(std::string_view bytes, Clock::time_point now, const Sink& sink) {
    if (bytes.empty()) return;
    if (profile_.fedAsTheyCome) tick(now, sink);
    for (unsigned char b : bytes) feedByte(b, sink);
    lastByte_ = now;
}

void KeyDecoder::tick(Clock::time_point now, const Sink& sink) {
    if (!waiting()) return;
    if (now >= lastByte_ + profile_.restWait || now < lastByte_) give(sink);
}

std::optional<KeyDecoder::Clock::time_point> KeyDecoder::deadline() const {
    if (!waiting()) return std::nullopt;
    return lastByte_ + profile_.restWait;
}

void KeyDecoder::clear() {
    pending_.clear();
    overlong_ = false;
}

// Whether the byte continues the waiting sequence, ends it, or stands after it (which cuts it
// short: a control or another ESC inside a sequence starts anew).
KeyDecoder::Next KeyDecoder::next(unsigned char b) const {
    const std::string_view s = pending_;
    if (static_cast<unsigned char>(s[0]) != kEsc) {  // a UTF-8 character
        if ((b & 0xC0) != 0x80) return Next::Before;
        return s.size() + 1 == utf8Length_ ? Next::Done : Next::More;
    }
    if (s.size() == 1) {
        if (b == '[' || b == 'O' || in(b, 0x20, 0x2F)) return Next::More;
        // ESC before a control, another ESC or a byte above 126 begins nothing: it is Esc.
        return in(b, 0x30, 0x7E) ? Next::Done : Next::Before;
    }
    if (s[1] == '[') {
        if (s.size() == 2 && b == '[') return Next::More;  // the Linux console's F1 to F5
        if (s.size() == 3 && s[2] == '[') return in(b, 0x40, 0x7E) ? Next::Done : Next::Before;
        if (b == '$') return Next::Done;                       // rxvt's shifted keys end in $
        if (in(b, 0x20, 0x3F)) return Next::More;              // parameters, intermediates
        return in(b, 0x40, 0x7E) ? Next::Done : Next::Before;  // the final byte
    }
    if (s[1] == 'O') return in(b, 0x20, 0x7E) ? Next::Done : Next::Before;  // one byte after ESC O
    if (in(b, 0x20, 0x2F)) return Next::More;                               // intermediates
    return in(b, 0x30, 0x7E) ? Next::Done : Next::Before;                   // the final byte
}

void KeyDecoder::feedByte(unsigned char b, const Sink& sink) {
    if (!waiting()) {
        start(b, sink);
        return;
    }
    switch (next(b)) {
        case Next::More: append(b); return;
        case Next::Done:
            append(b);
            give(sink);
            return;
        case Next::Before:
            give(sink);
            start(b, sink);
            return;
    }
}

void KeyDecoder::start(unsigned char b, const Sink& sink) {
    const size_t length = profile_.utf8 ? utf8Length(b) : 0;
    if (b == kEsc || length > 0) {
        pending_.assign(1, static_cast<char>(b));
        utf8Length_ = length;
        return;
    }
    pending_.assign(1, static_cast<char>(b));
    give(sink);
}

void KeyDecoder::append(unsigned char b) {
    if (pending_.size() < kLongestKeySequence)
        pending_ += static_cast<char>(b);
    else
        overlong_ = true;
}

// The waiting bytes are one unit: its key, if the table has one for them on this line.
void KeyDecoder::give(const Sink& sink) {
    const std::optional<DecodedKey> key = overlong_ ? std::nullopt : table_->find(pending_, profile_.line);
    clear();
    if (key) sink(*key);
}

}  // namespace vandara::platform
