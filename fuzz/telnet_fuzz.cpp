// Fuzzes the telnet filter with a caller's raw bytes: any split gives the same data and answers,
// answers are whole option commands that agree only to the options offered at the start, and
// the door's own escaping of any data comes back through a filter as that data.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/telnet.h"
#include "fuzz_support.h"

using vandara::platform::TelnetFilter;
namespace telnet = vandara::platform::telnet;

namespace {

struct Output {
    std::vector<uint8_t> data, replies;
    bool operator==(const Output&) const = default;
};

Output filtered(std::span<const uint8_t> bytes, size_t split) {
    TelnetFilter filter;
    Output out;
    for (size_t at = 0; at < bytes.size(); at += split)
        filter.receive(bytes.subspan(at, std::min(split, bytes.size() - at)), out.data, out.replies);
    return out;
}

void requireSoundReplies(const std::vector<uint8_t>& replies) {
    REQUIRE(replies.size() % 3 == 0);
    for (size_t i = 0; i < replies.size(); i += 3) {
        const uint8_t command = replies[i + 1], option = replies[i + 2];
        REQUIRE(replies[i] == telnet::kIac && command >= telnet::kWill && command <= telnet::kDont);
        if (command == telnet::kWill)
            REQUIRE(option == telnet::kEcho || option == telnet::kSuppressGoAhead || option == telnet::kBinary);
        if (command == telnet::kDo) REQUIRE(option == telnet::kSuppressGoAhead || option == telnet::kBinary);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    const Output whole = filtered(bytes, size + 1);
    REQUIRE(filtered(bytes, 1) == whole);
    REQUIRE(filtered(bytes, 2) == whole);
    REQUIRE(whole.data.size() <= size);
    REQUIRE(whole.replies.size() <= size);
    requireSoundReplies(whole.replies);

    std::vector<uint8_t> escaped;
    for (uint8_t b : bytes) TelnetFilter::escape(b, escaped);
    const Output back = filtered(escaped, 1);
    REQUIRE(back.replies.empty());
    REQUIRE(std::equal(back.data.begin(), back.data.end(), bytes.begin(), bytes.end()));
    return 0;
}
