// Fixed-length texts of the caller record: exactly N characters, cut or
// blank-padded on assignment, written at their full width. A field that was
// never assigned holds N NUL characters.
#pragma once
#include <cstring>
#include <string>
#include <string_view>

template <int N>
struct FixedText {
  char chars[N] = {};

  FixedText& operator=(std::string_view value) {
    int n = value.size() < size_t(N) ? int(value.size()) : N;
    std::memcpy(chars, value.data(), n);
    std::memset(chars + n, ' ', N - n);
    return *this;
  }
  std::string Text() const { return std::string(chars, N); }
  // The text without its padding blanks at the end.
  std::string Trimmed() const {
    int n = N;
    while (n > 0 && chars[n - 1] == ' ') n--;
    return std::string(chars, n);
  }
  static constexpr int Width = N;
};
