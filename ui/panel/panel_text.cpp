/*
 * Holds the panel's fixed words and turns kinds, gains and progress into short texts and numbers.
 */
#include "panel_text.h"

#include "panel_state.h"

#include <cmath>
#include <cstdio>

namespace liui {

const char* const kParamLabels[5] = {"Trim", "Sustained", "Percussive", "Ceiling", "Length"};
// The name tables below are indexed by mode value, so a reordered enumeration has to stop the
// build.
static_assert(static_cast<int>(vuvir::Mode::Auto) == 0 && static_cast<int>(vuvir::Mode::Percussive) == 1 &&
              static_cast<int>(vuvir::Mode::Sustained) == 2);
const char* const kModeNames[vuvir::kModeCount] = {"Auto", "Percussive", "Sustained"};
const char* const kModeShort[vuvir::kModeCount] = {"A", "P", "S"};

const char* kindName(std::int32_t kind) {
  switch (static_cast<vuvir::Mode>(kind)) {
    case vuvir::Mode::Sustained: return "Sustained";
    case vuvir::Mode::Percussive: return "Percussive";
    default: return "-";
  }
}

void formatSignedGain(char* out, std::size_t size, float db) {
  double v = std::fabs(db) < 0.05f ? 0.0 : static_cast<double>(db);
  std::snprintf(out, size, "%+.1f dB", v);
}

void heardNote(char* out, std::size_t size, const PanelState& s) {
  const bool forced = s.self.stagedAs != s.self.heard;
  // A close call heard as Percussive but staged as Sustained gives "close call  (set: Sustained)";
  // the two spaces appear only when both parts do.
  std::snprintf(out, size, "%s%s%s%s%s", s.self.closeCall ? "close call" : "", s.self.closeCall && forced ? "  " : "",
                forced ? "(set: " : "", forced ? kindName(s.self.stagedAs) : "", forced ? ")" : "");
}

int percentOf(float progress) {
  // NaN fails every comparison below and ends as 0; 0.125 becomes 12.5 and rounds to 13.
  double p = static_cast<double>(progress) * 100.0;
  // Keep lround defined for absurd inputs; real progress is 0..1.
  if (!(p > -1e6)) p = p > 0 ? 1e6 : (p < 0 ? -1e6 : 0);
  if (p > 1e6) p = 1e6;
  return static_cast<int>(std::lround(p));
}

}  // namespace liui
