// Scripted sessions: keys and checks fed to the program each time its keyboard wait would block,
// one step at a time, as a typist at the keyboard would.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "support/screen_text.h"

namespace vandara::test {

class ScriptedSession {
public:
    // Installs the wait hook and empties the keyboard queue. The program's waits for something
    // outside it (a locked file, a database server) go on in real time, unless `storageWaits`
    // makes them steps of the script too.
    enum class StorageWaits { RealTime, Scripted };
    explicit ScriptedSession(StorageWaits storageWaits = StorageWaits::RealTime);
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
    // Lets the wait go round, a few milliseconds a time, until the condition holds: the program
    // waits for something outside it (a file another process keeps locked, a database server).
    // After a minute the test fails there and the script goes on.
    ScriptedSession& until(std::function<bool()> condition);

    bool finished() const { return steps_.empty(); }

private:
    struct Idle {};
    struct Until {
        std::function<bool()> condition;
    };
    using Step = std::variant<int, std::function<void()>, Idle, Until>;
    bool next();
    std::deque<Step> steps_;
    std::chrono::steady_clock::time_point untilSince_{};
};

}  // namespace vandara::test
