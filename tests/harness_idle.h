// The framework's idle thread paced by the test: while a HandPace lives, the
// thread runs a round only when the test steps one, so a test sees exactly
// the idle steps it asked for instead of waiting for the clock.
#pragma once

#include "iplug/detail/idle_driver.h"

namespace harness {

inline iplug::detail::IdleDriver& idleDriver() { return iplug::detail::IdleDriver::instance(); }

struct HandPace {
  HandPace() { idleDriver().paceByHand(true); }
  ~HandPace() { idleDriver().paceByHand(false); }
  HandPace(const HandPace&) = delete;
  HandPace& operator=(const HandPace&) = delete;
};

// Runs `rounds` rounds of the idle thread (under a HandPace) and waits for
// them; false when no idle thread runs.
inline bool idleRounds(int rounds) { return idleDriver().stepRounds(rounds); }

}  // namespace harness
