// The wait hook behind scripted sessions.
#include "support/scripted_session.h"

#include "platform/keyboard_queue.h"
#include "platform/text_screen.h"
#include "runtime/keyboard.h"

namespace vandara::test {

ScriptedSession::ScriptedSession() {
    platform::keyboardQueue().clear();
    rt::setWaitHook([this] { return next(); });
}

ScriptedSession::~ScriptedSession() { rt::setWaitHook(nullptr); }

ScriptedSession& ScriptedSession::type(std::string_view text) {
    for (unsigned char ch : text) steps_.emplace_back(static_cast<int>(ch));
    return *this;
}

ScriptedSession& ScriptedSession::press(int keycode) {
    steps_.emplace_back(keycode);
    return *this;
}

ScriptedSession& ScriptedSession::then(std::function<void()> check) {
    steps_.emplace_back(std::move(check));
    return *this;
}

ScriptedSession& ScriptedSession::idle(int times) {
    for (int i = 0; i < times; ++i) steps_.emplace_back(Idle{});
    return *this;
}

bool ScriptedSession::next() {
    while (!steps_.empty()) {
        Step step = std::move(steps_.front());
        steps_.pop_front();
        if (auto* keycode = std::get_if<int>(&step)) {
            platform::keyboardQueue().push(rt::key::toKeystroke(*keycode));
            return true;
        }
        if (std::holds_alternative<Idle>(step)) return true;
        std::get<std::function<void()>>(step)();
    }
    return false;
}

std::string screenText(int row, int col, int length) {
    std::string text;
    for (int i = 0; i < length; ++i) text += static_cast<char>(platform::screen().cell(row - 1, col - 1 + i).ch);
    return text;
}

std::string screenRow(int row) { return screenText(row, 1, platform::TextScreen::kCols); }

unsigned char screenAttr(int row, int col) { return platform::screen().cell(row - 1, col - 1).attr; }

std::string screenDump() {
    std::string dump;
    for (int row = 1; row <= platform::TextScreen::kRows; ++row) {
        std::string line = screenRow(row);
        for (char& ch : line)
            if (ch == 0) ch = ' ';
        dump += line + "\n";
    }
    return dump;
}

}  // namespace vandara::test
