// The telnet layer of a raw telnet socket: the opening negotiation, the filter that takes every
// command and sub-negotiation out of the caller's bytes (answering the options), and the output
// escaping.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vandara::platform {

namespace telnet {
constexpr uint8_t kSe = 240;
constexpr uint8_t kNop = 241;
constexpr uint8_t kBreak = 243;
constexpr uint8_t kSb = 250;
constexpr uint8_t kWill = 251;
constexpr uint8_t kWont = 252;
constexpr uint8_t kDo = 253;
constexpr uint8_t kDont = 254;
constexpr uint8_t kIac = 255;

constexpr uint8_t kBinary = 0;
constexpr uint8_t kEcho = 1;
constexpr uint8_t kSuppressGoAhead = 3;
constexpr uint8_t kWindowSize = 31;
}  // namespace telnet

class TelnetFilter {
public:
    TelnetFilter();

    // What the door asks for as the line opens: it echoes, it and the caller send binary, and
    // neither sends go-aheads.
    static std::span<const uint8_t> openingNegotiation();

    // Feeds bytes from the caller: the caller's data goes to `data`, answers to its negotiation
    // go to `replies`. Sequences may be split across calls. (The line folds CR NUL and CR LF
    // into CR, for every kind of line.)
    void receive(std::span<const uint8_t> bytes, std::vector<uint8_t>& data, std::vector<uint8_t>& replies);

    // Appends one byte of door output; 255 is doubled.
    static void escape(uint8_t byte, std::vector<uint8_t>& out);

private:
    enum class State { Data, Iac, Option, Sub, SubIac };
    void negotiate(uint8_t command, uint8_t option, std::vector<uint8_t>& replies);

    State state_ = State::Data;
    uint8_t command_ = 0;
    // Options in force: ours (we WILL) and the caller's (it WILLs, we said DO).
    std::array<bool, 256> ours_;
    std::array<bool, 256> theirs_;
};

}  // namespace vandara::platform
