// An interface of the plug-in's own, answered by its instance beside the
// VST 3 interfaces the framework answers. The framework knows none of them:
// a host asks any face of the instance (queryInterface), the framework asks
// the instance (IPlugVST3::QueryExtension) for whatever it does not answer
// itself, and the object the instance returns is one more face of it.
//
// Such an object derives from Extension<I>: it shares the instance's
// reference count (a host holding only it keeps the instance alive) and
// answers queryInterface as every other face does. It is a member of the
// instance, made with it.
#pragma once

#include "iplug/vst3/base.h"

namespace iplug {

class IPlugVST3;

namespace detail {
vst3::tresult queryInstance(IPlugVST3& plug, const vst3::TUID iid, void** obj);
vst3::uint32 addRefInstance(IPlugVST3& plug);
vst3::uint32 releaseInstance(IPlugVST3& plug);
}  // namespace detail

template <class I>
class Extension : public I {
 public:
  explicit Extension(IPlugVST3& plug) : plug_(plug) {}
  Extension(const Extension&) = delete;
  Extension& operator=(const Extension&) = delete;

  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override {
    return detail::queryInstance(plug_, iid, obj);
  }
  vst3::uint32 addRef() override { return detail::addRefInstance(plug_); }
  vst3::uint32 release() override { return detail::releaseInstance(plug_); }

 private:
  IPlugVST3& plug_;
};

}  // namespace iplug
