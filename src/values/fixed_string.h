// STRING(n): n characters, blank-padded, no terminator; compared without trailing blanks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace vandara::rt {

// Drops trailing blanks.
inline std::string_view clipView(std::string_view text) {
    const size_t end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

template <size_t N>
struct FixedString {
    char data[N];

    constexpr FixedString() { std::fill_n(data, N, ' '); }
    FixedString(std::string_view text) { assign(text); }  // NOLINT: strings convert as assignments do

    // Cut to N characters or padded with blanks.
    void assign(std::string_view text) {
        const size_t n = std::min(text.size(), N);
        std::copy_n(text.data(), n, data);
        std::fill(data + n, data + N, ' ');
    }
    FixedString& operator=(std::string_view text) {
        assign(text);
        return *this;
    }

    static constexpr size_t size() { return N; }
    std::string_view view() const { return {data, N}; }  // all N characters
    std::string_view clippedView() const { return clipView(view()); }
    std::string str() const { return std::string(clippedView()); }  // without trailing blanks
    bool blank() const { return clippedView().empty(); }
    explicit operator bool() const { return !blank(); }  // an all-blank string is false

    char& operator[](size_t i) { return data[i]; }
    char operator[](size_t i) const { return data[i]; }

    friend bool operator==(const FixedString& a, const FixedString& b) { return a.clippedView() == b.clippedView(); }
    friend bool operator==(const FixedString& a, std::string_view b) { return a.clippedView() == clipView(b); }
};

}  // namespace vandara::rt
