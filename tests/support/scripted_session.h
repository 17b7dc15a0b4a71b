// Scripted sessions: keys and checks fed to the program each time its keyboard wait would block,
// one step at a time, as a typist at the keyboard would.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "support/screen_text.h"

namespace vandara::test {

class ScriptedSession {
public:
    ScriptedSession();   // installs the wait hook and empties the keyboard queue
    ~ScriptedSession();  // removes it
    ScriptedSession(const ScriptedSession&) = delete;
    ScriptedSession& operator=(const ScriptedSession&) = delete;

    // Each character becomes one key, typed when the program next waits.
    ScriptedSession& type(std::string_view text);
    // One key by keycode (rt::key::Esc, 'a', rt::key::F(10) ...).
    ScriptedSession& press(int keycode);
    // Runs when the program waits at this point of the script (before the next key is typed).
    ScriptedSession& then(std::function<void()> check);
    // Lets the wait go round without a key (the idle procedure runs again), `times` times.
    ScriptedSession& idle(int times = 1);

    bool finished() const { return steps_.empty(); }

private:
    struct Idle {};
    using Step = std::variant<int, std::function<void()>, Idle>;
    bool next();
    std::deque<Step> steps_;
};

}  // namespace vandara::test
