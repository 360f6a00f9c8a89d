#pragma once
// The three panel fonts, compiled into the binary from ui/type/fonts/ (subset
// to Latin, kerning flattened for stb_truetype; see fonts/make-fonts.sh).
// The bytes are only read, never freed.

#include <cstddef>

namespace duzo {

extern const unsigned char kFiraSansCondensedMedium[];   // "fira"
extern const std::size_t kFiraSansCondensedMediumSize;
extern const unsigned char kFiraSansCondensedSemiBold[]; // "fira-b"
extern const std::size_t kFiraSansCondensedSemiBoldSize;
extern const unsigned char kFiraMonoMedium[];            // "fira-m"
extern const std::size_t kFiraMonoMediumSize;

} // namespace duzo
