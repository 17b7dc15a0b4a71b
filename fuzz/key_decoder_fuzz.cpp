// Fuzzes the local console's key decoder: terminal bytes in any split and with any pauses.
// A sequence cut across reads decodes as one; a time-out settles everything waiting; every key
// takes at least one byte; plain ASCII comes out as itself.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/key_decoder.h"
#include "fuzz_support.h"

using vandara::platform::DecodedKey;
using vandara::platform::KeyDecoder;

namespace {

struct Run {
    std::vector<DecodedKey> keys;
    KeyDecoder decoder{[this](const DecodedKey& key) { keys.push_back(key); }};
};

const KeyDecoder::Clock::time_point kStart{std::chrono::seconds(1000)};

// Everything fed at one instant, in reads of `split` bytes, then a time-out.
std::vector<DecodedKey> atOnce(std::string_view bytes, size_t split) {
    Run run;
    for (size_t at = 0; at < bytes.size(); at += split) run.decoder.feed(bytes.substr(at, split), kStart);
    run.decoder.tick(kStart + KeyDecoder::kEscapeTimeout);
    REQUIRE(!run.decoder.deadline());
    return run.keys;
}

// A pause of the time-out before a byte settles what waits, as a fresh decoder would have.
void withPauses(std::string_view bytes) {
    Run run;
    std::vector<DecodedKey> expected;
    auto now = kStart;
    size_t partStart = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Which bytes follow a pause is read from the input backwards, so seeds stay plain bytes.
        const bool pause = i > 0 && (static_cast<uint8_t>(bytes[bytes.size() - 1 - i]) & 3) == 0;
        if (pause) {
            for (const DecodedKey& key : atOnce(bytes.substr(partStart, i - partStart), 1)) expected.push_back(key);
            partStart = i;
            now += KeyDecoder::kEscapeTimeout;
        }
        run.decoder.feed(bytes.substr(i, 1), now);
        if (const auto due = run.decoder.deadline()) REQUIRE(*due > now && *due <= now + KeyDecoder::kEscapeTimeout);
    }
    for (const DecodedKey& key : atOnce(bytes.substr(partStart), 1)) expected.push_back(key);
    run.decoder.tick(now + KeyDecoder::kEscapeTimeout);
    REQUIRE(!run.decoder.deadline());
    REQUIRE(run.keys == expected);
}

bool plainAscii(std::string_view bytes) {
    for (unsigned char b : bytes)
        if (b < 0x20 || b > 0x7E) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<DecodedKey> whole = atOnce(bytes, bytes.size() + 1);
    REQUIRE(whole.size() <= bytes.size());
    REQUIRE(atOnce(bytes, 1) == whole);
    REQUIRE(atOnce(bytes, 3) == whole);
    if (plainAscii(bytes)) {
        REQUIRE(whole.size() == bytes.size());
        for (size_t i = 0; i < whole.size(); ++i) REQUIRE(whole[i].keystroke.ch == static_cast<uint8_t>(bytes[i]));
    }
    withPauses(bytes);
    return 0;
}
