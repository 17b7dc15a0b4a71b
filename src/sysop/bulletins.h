// MAKEBULL: the bulletins of new items, today's and tomorrow's events, each as an ASCII and an ANSI
// file.
#pragma once

#include <cstdint>

namespace vandara {

// The kinds MAKEBULL takes; any other writes nothing.
inline constexpr uint8_t kNewItemsBulletin = 1;  // newcal: the items no bulletin has listed yet
inline constexpr uint8_t kTodayBulletin = 2;     // todaycal: today's events
inline constexpr uint8_t kTomorrowBulletin = 3;  // tmrwcal: tomorrow's events

void MAKEBULL(uint8_t kind);

}  // namespace vandara
