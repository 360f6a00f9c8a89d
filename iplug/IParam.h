// One double-valued, linear, continuous parameter. The step sets the display
// precision only: values between its grid points are kept as they are. The
// value is read once per block by the audio thread while other threads set
// it, so it lives in a lock-free atomic.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

namespace iplug {

class IParam {
 public:
  IParam() = default;
  IParam(const IParam&) = delete;
  IParam& operator=(const IParam&) = delete;

  // Sets name, range, step and unit label; the value becomes the default.
  // The display precision is the number of decimals of the step.
  void InitDouble(const char* name, double defaultVal, double minVal, double maxVal, double step,
                  const char* label = "");

  double Value() const { return value_.load(std::memory_order_relaxed); }
  // Plain value, clamped to the range.
  void Set(double plain) { value_.store(Clamp(plain), std::memory_order_relaxed); }
  // Normalised 0..1 value, mapped linearly onto the range.
  void SetNormalized(double n) { value_.store(FromNormalized(n), std::memory_order_relaxed); }
  double GetNormalized() const { return ToNormalized(Value()); }
  void SetToDefault() { Set(default_); }

  // Plain -> 0..1 and 0..1 -> plain, both clamped.
  double ToNormalized(double plain) const;
  double FromNormalized(double n) const;
  double Clamp(double plain) const;

  double GetDefault(bool normalized = false) const { return normalized ? ToNormalized(default_) : default_; }
  double GetMin() const { return min_; }
  double GetMax() const { return max_; }
  int GetDisplayPrecision() const { return precision_; }
  const char* GetName() const { return name_.c_str(); }
  const char* GetLabel() const { return label_.c_str(); }

  // The current value as text with the display precision, without the label.
  void GetDisplay(std::string& out) const { GetDisplay(Value(), out); }
  void GetDisplay(double plain, std::string& out) const;
  // Same into a fixed buffer (always NUL-terminated when size > 0).
  void GetDisplay(char* buf, std::size_t size) const;
  // Parses text such as "-3.5" or "-3.5 dB" into a plain value; false if no
  // number starts the text.
  bool StringToValue(const char* text, double& plain) const;

 private:
  std::string name_;
  std::string label_;
  double min_ = 0.0;
  double max_ = 1.0;
  double default_ = 0.0;
  int precision_ = 0;
  std::atomic<double> value_{0.0};
  static_assert(std::atomic<double>::is_always_lock_free);
};

}  // namespace iplug
