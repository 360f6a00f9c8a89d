// printf-style text into a string: the tools' messages and the texts of
// their pictures.
#pragma once

#include <string>

namespace tools {

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace tools
