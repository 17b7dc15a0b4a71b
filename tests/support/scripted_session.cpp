// The wait hook behind scripted sessions.
#include "support/scripted_session.h"

#include <gtest/gtest.h>

#include <thread>

#include "forms/keyboard.h"
#include "platform/keyboard_queue.h"

namespace vandara::test {

ScriptedSession::ScriptedSession(StorageWaits storageWaits) {
    platform::keyboardQueue().clear();
    rt::setWaitHook([this] { return next(); });
    if (storageWaits == StorageWaits::Scripted) rt::setStorageWaitHook([this] { return next(); });
}

ScriptedSession::~ScriptedSession() {
    rt::setWaitHook(nullptr);
    rt::setStorageWaitHook(nullptr);
}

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

ScriptedSession& ScriptedSession::until(std::function<bool()> condition) {
    steps_.emplace_back(Until{std::move(condition)});
    return *this;
}

bool ScriptedSession::next() {
    while (!steps_.empty()) {
        if (auto* until = std::get_if<Until>(&steps_.front())) {
            const auto now = std::chrono::steady_clock::now();
            if (untilSince_ == std::chrono::steady_clock::time_point{}) untilSince_ = now;
            const bool held = until->condition();
            if (!held && now - untilSince_ < std::chrono::minutes(1)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return true;
            }
            if (!held) ADD_FAILURE() << "a script's condition never held\n" << screenDump();
            untilSince_ = {};
            steps_.pop_front();
            continue;
        }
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
