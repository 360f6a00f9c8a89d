// Small helpers shared by the subcommands: option parsing, errors, numbers.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace tools {

// One line on stderr, prefixed with the tool's name; returns exit code 2.
template <typename... A>
int badInput(const char* fmt, A... args) {
  std::fprintf(stderr, "levelsinline: ");
  if constexpr (sizeof...(A) == 0) {
    std::fputs(fmt, stderr);
  } else {
    std::fprintf(stderr, fmt, args...);
  }
  std::fputc('\n', stderr);
  return 2;
}

inline bool isHelp(const char* a) {
  return std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0;
}

// Whole-string parses: trailing characters or an empty string fail.
inline bool parseDouble(const char* s, double& out) {
  if (!s || !*s) return false;
  const char* end = s + std::strlen(s);
  double v = 0;
  auto r = std::from_chars(s, end, v);
  if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v)) return false;
  out = v;
  return true;
}

inline bool parseInt(const char* s, long long& out) {
  if (!s || !*s) return false;
  const char* end = s + std::strlen(s);
  long long v = 0;
  auto r = std::from_chars(s, end, v);
  if (r.ec != std::errc() || r.ptr != end) return false;
  out = v;
  return true;
}

}  // namespace tools
