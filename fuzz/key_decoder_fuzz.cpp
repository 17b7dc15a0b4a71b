// Fuzzes the one key decoder on both lines, the local console's and a caller's: terminal bytes in
// any split and with any pauses. A sequence cut across reads decodes as one; a pause settles all
// that waits, as a fresh decoder would have it; every key takes at least one byte; plain ASCII
// comes out as itself; no caller's bytes give an Alt key or Ctrl-Break.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/key_decoder.h"
#include "platform/pc_keys.h"
#include "fuzz_support.h"

using vandara::platform::DecodedKey;
using vandara::platform::KeyDecoder;
using vandara::platform::KeyProfile;

namespace {

const KeyDecoder::Clock::time_point kStart{std::chrono::seconds(1000)};

struct Run {
    explicit Run(const KeyProfile& profile) : decoder(profile) {}
    std::vector<DecodedKey> keys;
    KeyDecoder decoder;
    const KeyDecoder::Sink sink = [this](const DecodedKey& key) { keys.push_back(key); };
};

// Everything fed at one instant, in reads of `split` bytes, then a look after the wait.
std::vector<DecodedKey> atOnce(const KeyProfile& profile, std::string_view bytes, size_t split) {
    Run run(profile);
    for (size_t at = 0; at < bytes.size(); at += split) run.decoder.feed(bytes.substr(at, split), kStart, run.sink);
    run.decoder.tick(kStart + profile.restWait, run.sink);
    REQUIRE(!run.decoder.deadline());
    return run.keys;
}

// A pause of the wait before a byte settles what waits, as a fresh decoder would have. `look`: a
// look finds nothing at the end of the pause; without one only a decoder fed bytes as they come
// settles by itself.
void withPauses(const KeyProfile& profile, std::string_view bytes, bool look) {
    Run run(profile);
    std::vector<DecodedKey> expected;
    auto now = kStart;
    size_t partStart = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Which bytes follow a pause is read from the input backwards, so seeds stay plain bytes.
        const bool pause = i > 0 && (static_cast<uint8_t>(bytes[bytes.size() - 1 - i]) & 3) == 0;
        if (pause) {
            for (const DecodedKey& key : atOnce(profile, bytes.substr(partStart, i - partStart), 1)) expected.push_back(key);
            partStart = i;
            now += profile.restWait;
            if (look) run.decoder.tick(now, run.sink);
        }
        run.decoder.feed(bytes.substr(i, 1), now, run.sink);
        if (const auto due = run.decoder.deadline()) REQUIRE(*due > now && *due <= now + profile.restWait);
    }
    for (const DecodedKey& key : atOnce(profile, bytes.substr(partStart), 1)) expected.push_back(key);
    run.decoder.tick(now + profile.restWait, run.sink);
    REQUIRE(!run.decoder.deadline());
    REQUIRE(run.keys == expected);
}

bool plainAscii(std::string_view bytes) {
    for (unsigned char b : bytes)
        if (b < 0x20 || b > 0x7E) return false;
    return true;
}

bool isAlt(const DecodedKey& key) {
    if (key.kind != DecodedKey::Kind::Keystroke || key.keystroke.ch != 0) return false;
    for (char letter = 'a'; letter <= 'z'; ++letter)
        if (key.keystroke == vandara::platform::pc::alt(letter)) return true;
    return false;
}

void check(const KeyProfile& profile, std::string_view bytes) {
    const std::vector<DecodedKey> whole = atOnce(profile, bytes, bytes.size() + 1);
    REQUIRE(whole.size() <= bytes.size());
    REQUIRE(atOnce(profile, bytes, 1) == whole);
    REQUIRE(atOnce(profile, bytes, 3) == whole);
    if (plainAscii(bytes)) {
        REQUIRE(whole.size() == bytes.size());
        for (size_t i = 0; i < whole.size(); ++i) REQUIRE(whole[i].keystroke.ch == static_cast<uint8_t>(bytes[i]));
    }
    if (profile.line == vandara::platform::KeyLine::Caller) {
        for (const DecodedKey& key : whole) REQUIRE(!isAlt(key) && key.kind != DecodedKey::Kind::CtrlBreak);
    }
    withPauses(profile, bytes, true);
    if (profile.fedAsTheyCome) withPauses(profile, bytes, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check(vandara::platform::kConsoleKeys, bytes);
    check(vandara::platform::kCallerKeys, bytes);
    return 0;
}
