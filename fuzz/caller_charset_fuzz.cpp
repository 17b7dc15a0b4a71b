// Fuzzes the caller's character set on the line: the probe's exchange and the UTF-8 decoding of
// the caller's bytes. The first input byte chooses the set (0 code page 437, 1 UTF-8, 2 probed);
// the rest are the caller's bytes. Any split gives the same keys and answers; code page 437 passes
// every byte; UTF-8 keeps every ASCII byte in order; whatever the caller sends, the door sends
// back only the probe's own bytes; and once every wait has passed nothing waits any more. The
// same bytes as the door's output: a byte marked to be shown never goes out as a control, and
// every other one goes out as before.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/caller_charset.h"
#include "platform/cp437.h"
#include "fuzz_support.h"

using vandara::platform::CallerCharset;
using vandara::platform::Charset;

namespace {

const CallerCharset::Clock::time_point kStart{std::chrono::seconds(1000)};

struct Run {
    CallerCharset charset;
    std::vector<uint8_t> keys;
    std::string sent;

    explicit Run(uint8_t mode) {
        if (mode == 0) charset.force(Charset::Cp437);
        if (mode == 1) charset.force(Charset::Utf8);
        sent = charset.startProbe(kStart);
    }
    void receive(std::span<const uint8_t> bytes, CallerCharset::Clock::time_point now) {
        charset.receive(bytes, now, keys, sent);
    }
    // Past every wait: the probe has given up and no character is left half read.
    void settle(CallerCharset::Clock::time_point now) {
        for (int round = 0; round < 3; ++round) {
            now += CallerCharset::kAnswerWait + CallerCharset::kCharacterWait;
            charset.expire(now, keys, sent);
        }
        REQUIRE(!charset.deadline() && !charset.probing());
    }
};

// Everything at one instant, in reads of `split` bytes.
Run atOnce(uint8_t mode, std::span<const uint8_t> bytes, size_t split) {
    Run run(mode);
    for (size_t at = 0; at < bytes.size(); at += split) run.receive(bytes.subspan(at, std::min(split, bytes.size() - at)), kStart);
    run.settle(kStart);
    return run;
}

std::vector<uint8_t> ascii(std::span<const uint8_t> bytes) {
    std::vector<uint8_t> out;
    std::copy_if(bytes.begin(), bytes.end(), std::back_inserter(out), [](uint8_t b) { return b < 0x80; });
    return out;
}

// What the probe sends: to column 1, asking for the cursor, its test character, placing the
// cursor, blanks.
bool probeBytes(std::string_view sent) {
    return sent.find_first_not_of("\r\x1b[0123456789;Hn \xc3\xa9") == std::string_view::npos;
}

// The bytes as the door's output, on a line of the set (mode 1 UTF-8, else code page 437).
void checkOutput(uint8_t mode, std::span<const uint8_t> bytes) {
    CallerCharset charset;
    charset.force(mode == 1 ? Charset::Utf8 : Charset::Cp437);
    bool marked = false;
    for (const uint8_t byte : bytes) {
        std::vector<uint8_t> out;
        charset.encode(byte, out);
        if (!marked && byte == vandara::platform::kGlyphEscape) {
            REQUIRE(out.empty());
            marked = true;
            continue;
        }
        if (marked) {
            REQUIRE(!out.empty());
            for (const uint8_t b : out)
                REQUIRE(b >= 0x20 && b != 0x7F && (mode == 1 || !vandara::platform::isControlByte(b)));
        } else if (mode != 1 || byte < 0x80) {
            REQUIRE(out == std::vector<uint8_t>{byte});
        }
        marked = false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t mode = data[0] % 3;
    const std::span<const uint8_t> bytes(data + 1, size - 1);

    const Run whole = atOnce(mode, bytes, bytes.size() + 1);
    for (size_t split : {size_t{1}, size_t{3}}) {
        const Run parts = atOnce(mode, bytes, split);
        REQUIRE(parts.keys == whole.keys && parts.sent == whole.sent);
    }
    REQUIRE(whole.keys.size() <= bytes.size());
    REQUIRE(probeBytes(whole.sent));
    if (mode == 0) REQUIRE(std::equal(whole.keys.begin(), whole.keys.end(), bytes.begin(), bytes.end()));
    if (mode == 1) REQUIRE(ascii(whole.keys) == ascii(bytes));

    // The same bytes with pauses between some of them (read from the input backwards).
    Run paused(mode);
    auto now = kStart;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if ((data[size - 1 - i] & 7) == 0) {
            now += CallerCharset::kCharacterWait;
            paused.charset.expire(now, paused.keys, paused.sent);
            const auto due = paused.charset.deadline();
            REQUIRE(!due || *due > now);  // what was due has been done
        }
        paused.receive(bytes.subspan(i, 1), now);
    }
    paused.settle(now);
    REQUIRE(paused.keys.size() <= bytes.size());
    REQUIRE(probeBytes(paused.sent));
    if (mode == 1) REQUIRE(ascii(paused.keys) == ascii(bytes));
    checkOutput(mode, bytes);
    return 0;
}
