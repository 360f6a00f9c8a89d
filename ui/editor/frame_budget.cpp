#include "ui/editor/frame_budget.h"

#include <algorithm>
#include <chrono>

namespace levelsinline {

namespace {

double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The gap after T of the UI thread that leaves the host its share.
// A frame nobody asked for that has waited this long goes with input's.
constexpr double kLongWait = 1.0;
// A waiter that has not asked again for this long is gone.
constexpr double kStaleAfter = 0.25;

constexpr double kGapPerCost = FrameBudget::kHostShare / (1.0 - FrameBudget::kHostShare);

}  // namespace

FrameBudget& FrameBudget::shared() {
  static FrameBudget budget;
  return budget;
}

FrameBudget::FrameBudget() { waiting_.reserve(64); }

double FrameBudget::clockNow() const { return clock_ ? clock_() : steadySeconds(); }

double FrameBudget::now() const {
  std::lock_guard<std::mutex> l(mutex_);
  return clockNow();
}

void FrameBudget::useClock(Clock clock) {
  std::lock_guard<std::mutex> l(mutex_);
  // Times of the old clock mean nothing on the new one.
  clock_ = clock;
  quietUntil_ = restUntil_ = 0;
  waiting_.clear();
}

bool FrameBudget::mayDraw(const void* who, bool input) {
  std::lock_guard<std::mutex> l(mutex_);
  const double t = clockNow();
  auto it = std::find_if(waiting_.begin(), waiting_.end(), [&](const Waiter& w) { return w.who == who; });
  if (it == waiting_.end()) {
    waiting_.push_back(Waiter{who, t, t, input});
    it = waiting_.end() - 1;
  } else {
    it->input = it->input || input;
    it->asked = t;
  }
  if (t < quietUntil_) return false;
  // Input first (and whoever has waited too long), then whoever waited
  // longest. An editor that stopped asking (its host stopped its timer) is
  // not waited for.
  const auto urgent = [t](const Waiter& w) { return w.input || t - w.since > kLongWait; };
  if (!urgent(*it) && t < restUntil_) return false;
  for (const Waiter& w : waiting_) {
    if (w.who == who || t - w.asked > kStaleAfter) continue;
    if (urgent(w) && !urgent(*it)) return false;
    if (urgent(w) == urgent(*it) && w.since < it->since) return false;
  }
  waiting_.erase(it);
  return true;
}

void FrameBudget::drop(const void* who) {
  std::lock_guard<std::mutex> l(mutex_);
  waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(), [&](const Waiter& w) { return w.who == who; }),
                 waiting_.end());
}

void FrameBudget::spent(double seconds) {
  std::lock_guard<std::mutex> l(mutex_);
  const double t = clockNow();
  quietUntil_ = std::max(quietUntil_, t + kGapPerCost * std::max(0.0, seconds));
}

void FrameBudget::finished(double seconds) {
  std::lock_guard<std::mutex> l(mutex_);
  restUntil_ = std::max(restUntil_, clockNow() + std::max(0.0, seconds));
}

double FrameBudget::quietUntil() const {
  std::lock_guard<std::mutex> l(mutex_);
  return quietUntil_;
}

}  // namespace levelsinline
