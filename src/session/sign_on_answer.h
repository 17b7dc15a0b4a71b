// GETINFO: one answer from the caller during the sign-on, within the sign-on's time limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "values/fixed_string.h"

namespace vandara {

// Reads an answer into the blank-padded `answer` (of `capacity` characters), echoing as it goes
// ("*" with mask). With ynOnly only y, Y, n and N are taken and Enter needs one of them. Returns 1
// for an answer ended with Enter, 0 for Esc (ynOnly off). While it waits it gives up, through QUIT,
// on carrier loss (unless /DIRECT) and when the sign-on's 5 minutes have passed.
inline constexpr int16_t kEchoAnswer = 0, kMaskAnswer = 1;    // mask
inline constexpr int16_t kAnyAnswer = 0, kYesOrNoAnswer = 1;  // ynOnly
int16_t GETINFO(char* answer, size_t capacity, int16_t mask = 0, int16_t ynOnly = 0);

template <size_t N>
int16_t GETINFO(rt::FixedString<N>& answer, int16_t mask = 0, int16_t ynOnly = 0) {
    return GETINFO(answer.data, N, mask, ynOnly);
}

// The sign-on's time limit: 5 minutes from its start, which the sign-on sets.
void setSignOnStart(int32_t clockValue);
bool signOnTimeIsUp();

// The session log's reason when the sign-on's 5 minutes run out.
inline constexpr std::string_view kSignOnTooLong = "sign-on took longer than 5 minutes";

}  // namespace vandara
