// The wait hook behind scripted sessions.
#include "support/scripted_session.h"

#include "platform/keyboard_queue.h"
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

}  // namespace vandara::test
