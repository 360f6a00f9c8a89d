// Which registry slot an instance holds, for the host side of our own tools:
// `levelsinline play` prints it so that a script can address the instance it
// started (`levelsinline send SLOT ...`). An interface of our own, not one of
// VST 3's: a host asks the component (or any face of the instance) for it
// with queryInterface; another vendor's effect answers kNoInterface.
// Header-only, for the instance and the tools alike.
#pragma once

#include "iplug/vst3/base.h"

namespace levelsinline {

class IRegistrySlot : public vst3::FUnknown {
 public:
  // The slot of the registry segment the instance holds now: kResultTrue
  // with *slot from 0 to 63, or kResultFalse with *slot -1 while it holds
  // none (not joined yet, or working alone). It changes only when the
  // instance lost its slot and took another. Any thread; never waits and
  // never calls the host.
  virtual vst3::tresult getSlot(vst3::int32* slot) = 0;

  static constexpr vst3::Uid iid = vst3::makeUid(0xCEC1F025, 0x4E6941B7, 0x954498F1, 0xCC0CBBC1);
};

}  // namespace levelsinline
