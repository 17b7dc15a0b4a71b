// How a form field reaches its variable: a pair of functions that load and store its value. The
// forms make them from the variables themselves (strings, FixedString, integers, the 80-line
// text arrays); give a pair of your own for anything else.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

#include "values/fixed_string.h"

namespace vandara::rt {

struct TextAccess {
    std::function<std::string()> load;
    std::function<void(std::string_view)> store;
};

struct NumberAccess {
    std::function<int64_t()> load;
    std::function<void(int64_t)> store;
    int64_t min = std::numeric_limits<int64_t>::min();  // values beyond these are refused
    int64_t max = std::numeric_limits<int64_t>::max();
};

// A variable that holds a whole number: an integer, or a type that converts to and from one.
template <class T>
concept NumberVariable = requires(T& v) {
    { +v } -> std::integral;
    v = static_cast<std::remove_cvref_t<decltype(+v)>>(0);
};

template <NumberVariable T>
NumberAccess numberAccess(T& var) {
    using Value = std::conditional_t<std::integral<T>, T, std::remove_cvref_t<decltype(+var)>>;
    return NumberAccess{[&var] { return static_cast<int64_t>(+var); },
                        [&var](int64_t v) { var = static_cast<Value>(v); },
                        static_cast<int64_t>(std::numeric_limits<Value>::min()),
                        static_cast<int64_t>(std::numeric_limits<Value>::max())};
}

// A field `width` wide on a FixedString<N>: it shows and changes the first `width` characters
// and leaves any beyond them as they are.
template <size_t N>
TextAccess textAccess(FixedString<N>& var, size_t width = N) {
    return TextAccess{[&var] { return std::string(var.view()); },
                      [&var, width](std::string_view text) {
                          const size_t n = std::min(width, N);
                          for (size_t i = 0; i < n; ++i) var.data[i] = i < text.size() ? text[i] : ' ';
                      }};
}

inline TextAccess textAccess(std::string& var, size_t = 0) {
    return TextAccess{[&var] { return var; }, [&var](std::string_view text) { var = clipView(text); }};
}

// A text of lines kept as an array of FixedString lines (80 lines of 70 characters), seen as one
// string of all the lines one after the other.
template <size_t W, class Lines>
TextAccess linesAccess(Lines& lines) {
    return TextAccess{[&lines] {
                          std::string all;
                          for (const FixedString<W>& line : lines) all += line.view();
                          return all;
                      },
                      [&lines](std::string_view text) {
                          size_t at = 0;
                          for (FixedString<W>& line : lines) {
                              line.assign(at < text.size() ? text.substr(at, W) : std::string_view{});
                              at += W;
                          }
                      }};
}

template <size_t W, size_t L>
TextAccess textAccess(FixedString<W> (&lines)[L], size_t = 0) {
    return linesAccess<W>(lines);
}

template <size_t W, size_t L>
TextAccess textAccess(std::array<FixedString<W>, L>& lines, size_t = 0) {
    return linesAccess<W>(lines);
}

}  // namespace vandara::rt
