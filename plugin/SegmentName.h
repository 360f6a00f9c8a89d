// Which shared segment an instance joins: the machine's real one, unless the
// environment names another (LEVELSINLINE_SEGMENT), for tests and isolated
// set-ups that must not meet the instances a user has open. Header-only: the
// tools that start instances (play, gui) use the same rule.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

#include "vuvir/shm/layout.h"

namespace levelsinline {

inline constexpr char kSegmentEnv[] = "LEVELSINLINE_SEGMENT";

// 1 to 64 of A-Z a-z 0-9 _ -: a name of its own in the shared-memory folder,
// never a path.
inline bool plainSegmentName(const char* s) {
  if (!s) return false;
  const std::size_t n = std::strlen(s);
  if (n < 1 || n > 64) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = s[i];
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// The value of LEVELSINLINE_SEGMENT when it is set but is not a plain name
// (empty included), else null.
inline const char* badSegmentOverride() {
  const char* env = std::getenv(kSegmentEnv);
  return env && !plainSegmentName(env) ? env : nullptr;
}

// The segment name an instance constructed now uses: the override, else the
// machine's segment. An override that is not a plain name gives an empty
// name, which no client ever opens: the instance works alone, as without a
// registry, rather than meet the instances of the machine's segment that
// the override was meant to keep it from (a host cannot be told; the tools
// refuse such a value).
inline std::string registrySegmentName() {
  if (badSegmentOverride()) return {};
  const char* env = std::getenv(kSegmentEnv);
  return env ? std::string(env) : std::string(vuvir::shm::kSegmentName);
}

}  // namespace levelsinline
