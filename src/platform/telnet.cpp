// The options are answered the way that cannot loop: a request for the state an option is
// already in gets no answer, and only the options asked for at the start are ever agreed to.
#include "platform/telnet.h"

namespace vandara::platform {

using namespace telnet;

namespace {
constexpr std::array<uint8_t, 15> kOpening = {
    kIac, kWill, kEcho,   kIac, kWill, kSuppressGoAhead, kIac, kDo, kSuppressGoAhead,
    kIac, kWill, kBinary, kIac, kDo,   kBinary,
};

bool weOffer(uint8_t option) { return option == kEcho || option == kSuppressGoAhead || option == kBinary; }
bool weAccept(uint8_t option) { return option == kSuppressGoAhead || option == kBinary; }

void reply(std::vector<uint8_t>& replies, uint8_t command, uint8_t option) {
    replies.insert(replies.end(), {kIac, command, option});
}

std::array<bool, 256> optionsWhere(bool (*holds)(uint8_t)) {
    std::array<bool, 256> on{};
    for (int option = 0; option < 256; ++option) on[option] = holds(static_cast<uint8_t>(option));
    return on;
}
}  // namespace

std::span<const uint8_t> TelnetFilter::openingNegotiation() { return kOpening; }

TelnetFilter::TelnetFilter() : ours_(optionsWhere(weOffer)), theirs_(optionsWhere(weAccept)) {}

void TelnetFilter::negotiate(uint8_t command, uint8_t option, std::vector<uint8_t>& replies) {
    // DO and DONT ask about our side, WILL and WONT announce the caller's.
    const bool ourSide = command == kDo || command == kDont;
    const bool enable = command == kDo || command == kWill;
    std::array<bool, 256>& on = ourSide ? ours_ : theirs_;
    if (on[option] == enable) return;  // already so: answering again could loop
    const uint8_t yes = ourSide ? kWill : kDo;
    const uint8_t no = ourSide ? kWont : kDont;
    if (enable && !(ourSide ? weOffer(option) : weAccept(option))) {
        reply(replies, no, option);
        return;
    }
    on[option] = enable;
    reply(replies, enable ? yes : no, option);
}

void TelnetFilter::receive(std::span<const uint8_t> bytes, std::vector<uint8_t>& data, std::vector<uint8_t>& replies) {
    for (uint8_t byte : bytes) {
        switch (state_) {
            case State::Data:
                if (byte == kIac)
                    state_ = State::Iac;
                else
                    data.push_back(byte);
                break;
            case State::Iac:
                if (byte == kIac) {
                    data.push_back(byte);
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
