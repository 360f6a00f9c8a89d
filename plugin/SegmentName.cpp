/*
 * Picks the registry segment's name: the environment's value if it passes the character check,
 * else the built-in one.
 */
#include "plugin/SegmentName.h"

#include <cstdlib>
#include <cstring>

#include "vuvir/shm/layout.h"

namespace levelsinline {

namespace {
bool plainName(const char* s) {
  const size_t n = std::strlen(s);
  // Without the lower bound an empty value would pass, as the loop finds nothing to refuse.
  if (n < 1 || n > 64) return false;
  for (size_t i = 0; i < n; ++i) {
    const char c = s[i];
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}
}  // namespace

std::string registrySegmentName() {
  const char* env = std::getenv(kSegmentEnv);
  // The null test comes first because strlen needs a real string.
  return env && plainName(env) ? std::string(env) : std::string(vuvir::shm::kSegmentName);
}

}  // namespace levelsinline
