// The version the month view shows, and the calendar files name as their maker.
#pragma once

#include <string_view>

namespace vandara::calendar {

inline constexpr std::string_view kVersion = "0.91";

}  // namespace vandara::calendar
