// Case folding of the ASCII letters alone, whatever the locale: every other byte (code page 437
// above 127 included) and every keycode beyond a character stays as it is.
#pragma once

#include <concepts>
#include <string>
#include <string_view>

namespace vandara::platform::ascii {

template <std::integral T>
constexpr T upper(T c) {
    return c >= 'a' && c <= 'z' ? static_cast<T>(c - 'a' + 'A') : c;
}
template <std::integral T>
constexpr T lower(T c) {
    return c >= 'A' && c <= 'Z' ? static_cast<T>(c - 'A' + 'a') : c;
}

inline std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = upper(c);
    return out;
}
inline std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lower(c);
    return out;
}

}  // namespace vandara::platform::ascii
