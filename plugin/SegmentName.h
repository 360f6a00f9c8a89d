// Which shared segment the instance joins: the machine's real one, unless the
// environment names another (LEVELSINLINE_SEGMENT), for tests and isolated
// set-ups that must not meet the instances a user has open.
#pragma once

#include <string>

namespace levelsinline {

inline constexpr char kSegmentEnv[] = "LEVELSINLINE_SEGMENT";

// The segment name an instance constructed now uses. An override that is not
// a plain name (1 to 64 of A-Z a-z 0-9 _ -) is ignored, so it can never point
// the segment anywhere but a name of its own in the shared-memory folder.
std::string registrySegmentName();

}  // namespace levelsinline
