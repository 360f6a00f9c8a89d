/*
 * Converts a parameter between its plain value, the normalised 0..1 scale and text. InitDouble
 * sets the range, default and precision the conversions read; until then the range is 0..1. Clamp
 * bounds defaults, plain input and parsed text alike.
 */
#include "IParam.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace iplug {

namespace {
// Decimals needed to show a step exactly (0.5 -> 1, 0.25 -> 2, 1 -> 0).
int decimalsOf(double step) {
  if (!(step > 0.0) || !std::isfinite(step)) return 0;
  double scale = 1.0;
  for (int d = 0; d < 8; ++d, scale *= 10.0) {
    double scaled = step * scale;
    // The tolerance absorbs binary rounding. For 0.25, 0.25 and 2.5 fail but 25 is whole, giving
    // 2.
    if (std::fabs(scaled - std::round(scaled)) < 1e-9 * scale) return d;
  }
  return 8;
}
}  // namespace

void IParam::InitDouble(const char* name, double defaultVal, double minVal, double maxVal, double step,
                        const char* label) {
  name_ = name ? name : "";
  label_ = label ? label : "";
  if (maxVal < minVal) std::swap(minVal, maxVal);
  min_ = minVal;
  max_ = maxVal;
  precision_ = decimalsOf(step);
  // Clamp reads min_ and max_, so both must be set first.
  default_ = Clamp(defaultVal);
  value_.store(default_, std::memory_order_relaxed);
}

double IParam::Clamp(double plain) const {
  // NaN fails both comparisons below and would otherwise pass through unchanged.
  if (std::isnan(plain)) return default_;
  return plain < min_ ? min_ : plain > max_ ? max_ : plain;
}

double IParam::ToNormalized(double plain) const {
  double range = max_ - min_;
  // An empty range would divide by zero.
  if (!(range > 0.0)) return 0.0;
  return (Clamp(plain) - min_) / range;
}

double IParam::FromNormalized(double n) const {
  if (std::isnan(n)) n = 0.0;
  // The ends map exactly onto the range's ends.
  if (n <= 0.0) return min_;
  if (n >= 1.0) return max_;
  return Clamp(min_ + n * (max_ - min_));
}

void IParam::GetDisplay(double plain, std::string& out) const {
  char buf[64];
  // Values that round to zero show as 0, never as -0.
  double v = plain;
  // At precision 1 the threshold is 0.05, so -0.04 prints as 0.0.
  if (std::fabs(v) < 0.5 * std::pow(10.0, -precision_)) v = 0.0;
  std::snprintf(buf, sizeof buf, "%.*f", precision_, v);
  out = buf;
}

void IParam::GetDisplay(char* buf, std::size_t size) const {
  if (!buf || size == 0) return;
  std::string s;
  GetDisplay(s);
  std::snprintf(buf, size, "%s", s.c_str());
}

bool IParam::StringToValue(const char* text, double& plain) const {
  if (!text) return false;
  char* end = nullptr;
  double v = std::strtod(text, &end);
  // Overflowing text such as 1e999 parses as infinity and is refused, leaving plain untouched.
  if (end == text || !std::isfinite(v)) return false;
  plain = Clamp(v);
  return true;
}

}  // namespace iplug
