// While the record files wait (another station keeps a file locked or a record held, the
// database server does not answer), the session goes on: its idle procedure runs, so the caller's
// line, carrier, time limit and screen are served, and after a moment a box says what the door
// waits for. Esc gives up a wait for a file, and a hang-up, the time running out or a request to
// end gives up any wait, the operation then ending with what it met.
#pragma once

#include <chrono>

namespace vandara {

// The box appears after these delays.
inline constexpr std::chrono::milliseconds kFileWaitShown{500};
inline constexpr std::chrono::milliseconds kServerWaitShown{2000};

// Installed by the program frame for every run; a bulletin run and the closing steps wait without
// a box, for a file as long as the lock wait.
void installStorageWaitBox();
void removeStorageWaitBox();

}  // namespace vandara
