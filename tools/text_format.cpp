/*
 * Formats printf-style into a 512-byte buffer, so text past 511 bytes is cut.
 */
#include "text_format.h"

#include <cstdarg>
#include <cstdio>

namespace tools {

std::string format(const char* fmt, ...) {
  char buf[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  return buf;
}

}  // namespace tools
