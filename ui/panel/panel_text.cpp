#include "panel_text.h"

#include <cmath>
#include <cstdio>

namespace liui {

const char* const kParamLabels[5] = {"Trim", "Sustained", "Percussive", "Ceiling", "Length"};
const char* const kModeNames[3] = {"Auto", "Percussive", "Sustained"};
const char* const kModeShort[3] = {"A", "P", "S"};

const char* kindName(int kind) {
  if (kind == 2) return "Sustained";
  if (kind == 1) return "Percussive";
  return "-";
}

void formatSignedGain(char* out, std::size_t size, float db) {
  double v = std::fabs(db) < 0.05f ? 0.0 : static_cast<double>(db);
  std::snprintf(out, size, "%+.1f dB", v);
}

int percentOf(float progress) {
  double p = static_cast<double>(progress) * 100.0;
  // Keep lround defined for absurd inputs; real progress is 0..1.
  if (!(p > -1e6)) p = p > 0 ? 1e6 : (p < 0 ? -1e6 : 0);
  if (p > 1e6) p = 1e6;
  return static_cast<int>(std::lround(p));
}

}  // namespace liui
