// The two rules applied again outside the analysis: staging a measured level
// under the current settings, and the close-call test.
#include "vuvir/analysis.h"

namespace vuvir {

Staging stageGain(double rmsDb, double peakDb, Mode m, const Settings& s) {
  Staging st;
  st.targetDb = m == Mode::Percussive ? s.percussiveTargetDb : s.sustainedTargetDb;
  double gain = st.targetDb - rmsDb;
  const double limit = s.peakCeilingDb - peakDb;
  if (gain > limit) {
    gain = limit;
    st.peakHeld = true;
  }
  // The clamp comes after the ceiling: a limit below -36 still reports the hold.
  if (gain < -36) gain = -36;
  if (gain > 36) gain = 36;
  st.gainDb = gain;
  return st;
}

bool isCloseCall(double density, double spreadDb) {
  // Distances from each threshold in units of 0.1 density and 2 dB spread,
  // positive on the percussive side.
  const double a = (kPercussiveDensityBelow - density) / kCloseCallDensityStep;
  const double b = (spreadDb - kPercussiveSpreadAboveDb) / kCloseCallSpreadStepDb;
  double distance;
  if (a > 0 && b > 0) {
    distance = a < b ? a : b;
  } else {
    distance = a <= b ? -a : -b;
  }
  return distance < 1;
}

}  // namespace vuvir
