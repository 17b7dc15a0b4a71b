// Reading UTF-8: where each character of a text ends, so that a text from outside can be passed on
// as valid UTF-8 (the calendar files, the session log).
#pragma once

#include <cstddef>
#include <string_view>

namespace vandara::platform {

// The length of the UTF-8 character that starts at `at`: 1 to 4, or 0 when none does (a stray
// continuation byte, a sequence cut short, an overlong form, a surrogate, a code point past
// U+10FFFF).
size_t utf8Length(std::string_view text, size_t at);

}  // namespace vandara::platform
