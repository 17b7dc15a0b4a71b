// The options are answered the way that cannot loop: a request for the state an option is
// already in gets no answer, and only the options asked for at the start are ever agreed to.
#include "platform/telnet.h"

namespace vandara::platform {

using namespace telnet;

namespace {
constexpr std::array<uint8_t, 15> kOpening = {
    kIac, kWill, kEcho, kIac, kWill, kSuppressGoAhead, kIac, kDo, kSuppressGoAhead,
    kIac, kWill, kBinary, kIac, kDo, kBinary,
};

bool weOffer(uint8_t option) { return option == kEcho || option == kSuppressGoAhead || option == kBinary; }
bool weAccept(uint8_t option) { return option == kSuppressGoAhead || option == kBinary; }

void reply(std::vector<uint8_t>& replies, uint8_t command, uint8_t option) {
    replies.insert(replies.end(), {kIac, command, option});
}
}  // namespace

std::span<const uint8_t> TelnetFilter::openingNegotiation() { return kOpening; }

std::array<bool, 256> TelnetFilter::initialOurs() {
    std::array<bool, 256> on{};
    for (int option = 0; option < 256; ++option) on[option] = weOffer(static_cast<uint8_t>(option));
    return on;
}

std::array<bool, 256> TelnetFilter::initialTheirs() {
    std::array<bool, 256> on{};
    for (int option = 0; option < 256; ++option) on[option] = weAccept(static_cast<uint8_t>(option));
    return on;
}

void TelnetFilter::negotiate(uint8_t command, uint8_t option, std::vector<uint8_t>& replies) {
    switch (command) {
        case kDo:
            if (ours_[option]) return;
            if (weOffer(option)) {
                ours_[option] = true;
                reply(replies, kWill, option);
            } else {
                reply(replies, kWont, option);
            }
            return;
        case kDont:
            if (!ours_[option]) return;
            ours_[option] = false;
            reply(replies, kWont, option);
            return;
        case kWill:
            if (theirs_[option]) return;
            if (weAccept(option)) {
                theirs_[option] = true;
                reply(replies, kDo, option);
            } else {
                reply(replies, kDont, option);
            }
            return;
        case kWont:
            if (!theirs_[option]) return;
            theirs_[option] = false;
            reply(replies, kDont, option);
            return;
    }
}

void TelnetFilter::receive(std::span<const uint8_t> bytes, std::vector<uint8_t>& data,
                           std::vector<uint8_t>& replies) {
    auto takeData = [&](uint8_t byte) {
        const bool dropped = afterCr_ && (byte == '\0' || byte == '\n');
        afterCr_ = byte == '\r';
        if (!dropped) data.push_back(byte);
    };
    for (uint8_t byte : bytes) {
        switch (state_) {
            case State::Data:
                if (byte == kIac)
                    state_ = State::Iac;
                else
                    takeData(byte);
                break;
            case State::Iac:
                if (byte == kIac) {
                    takeData(byte);
                    state_ = State::Data;
                } else if (byte >= kWill) {
                    command_ = byte;
                    state_ = State::Option;
                } else if (byte == kSb) {
                    state_ = State::Sub;
                } else {
                    state_ = State::Data;  // NOP, GA, BRK, AYT and the like carry no data
                }
                break;
            case State::Option:
                negotiate(command_, byte, replies);
                state_ = State::Data;
                break;
            case State::Sub:
                if (byte == kIac) state_ = State::SubIac;
                break;
            case State::SubIac:
                if (byte == kSe) {
                    state_ = State::Data;
                } else if (byte == kIac || byte < kSe) {
                    state_ = State::Sub;  // a doubled 255, or a stray one: still parameters, never keys
                } else {
                    // A command where SE belonged: the sub-negotiation ended badly; take the command.
                    state_ = State::Iac;
                    receive(std::span<const uint8_t>(&byte, 1), data, replies);
                }
                break;
        }
    }
}

void TelnetFilter::escape(uint8_t byte, std::vector<uint8_t>& out) {
    out.push_back(byte);
    if (byte == kIac) out.push_back(kIac);
}

}  // namespace vandara::platform
