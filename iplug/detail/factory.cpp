/*
 * Answers a host's queries about the one plug-in class from GetPlugClassInfo and builds instances
 * of it. acquireFactory hands out a shared, reference-counted object that lives from the first
 * request to the last release. createInstance takes a reference to the current host context, has
 * constructInstance call MakePlug, asks the new object for the wanted interface and only then
 * registers it with IdleDriver. Separate mutexes guard the factory's lifetime, construction and
 * the stored context.
 */
#include "iplug/detail/factory.h"

#include <memory>
#include <mutex>

#include "iplug/IPlugVST3.h"
#include "iplug/PlugEntry.h"
#include "iplug/detail/binding.h"
#include "iplug/detail/idle_driver.h"
#include "iplug/vst3/layout_checks.h"

namespace iplug::detail {

using namespace vst3;

namespace {

// Built on first use, so it is ready whatever order static objects are initialised in.
std::mutex& factoryMutex() {
  static std::mutex m;
  return m;
}

// Instances are built one at a time, process-wide.
std::mutex& constructionMutex() {
  static std::mutex m;
  return m;
}

class Factory;
Factory* gFactory = nullptr;  // under factoryMutex()

class Factory final : public IPluginFactory3 {
 public:
  tresult queryInterface(const TUID iid, void** obj) override {
    if (!obj) return kInvalidArgument;
    if (sameUid(iid, FUnknown::iid) || sameUid(iid, IPluginFactory::iid) || sameUid(iid, IPluginFactory2::iid) ||
        sameUid(iid, IPluginFactory3::iid)) {
      *obj = static_cast<IPluginFactory3*>(this);
      addRef();
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  // Takes no mutex because a caller must already hold a reference, which keeps the count above
  // zero.
  uint32 addRef() override { return refs.fetch_add(1) + 1; }
  uint32 release() override {
    // Under the same mutex as acquireFactory, so a dying factory is never
    // handed out again.
    std::lock_guard lock(factoryMutex());
    uint32 left = refs.fetch_sub(1) - 1;
    if (left == 0) {
      // Cleared before the delete, so the next acquireFactory builds a new object instead of
      // touching this one.
      if (gFactory == this) gFactory = nullptr;
      delete this;
    }
    return left;
  }

  tresult getFactoryInfo(PFactoryInfo* info) override {
    if (!info) return kInvalidArgument;
    const PlugClassInfo& c = GetPlugClassInfo();
    *info = PFactoryInfo{};
    copyString(info->vendor, c.vendor);
    copyString(info->url, c.url);
    copyString(info->email, c.email);
    info->flags = c.factoryFlags;
    return kResultOk;
  }

  int32 countClasses() override { return 1; }

  tresult getClassInfo(int32 index, PClassInfo* info) override {
    if (index != 0 || !info) return kInvalidArgument;
    const PlugClassInfo& c = GetPlugClassInfo();
    *info = PClassInfo{};
    std::memcpy(info->cid, c.classId.bytes, 16);
    info->cardinality = c.cardinality;
    copyString(info->category, c.category);
    copyString(info->name, c.name);
    return kResultOk;
  }

  tresult createInstance(FIDString cid, FIDString iid, void** obj) override {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (!cid || !iid || !sameUid(cid, GetPlugClassInfo().classId)) return kInvalidArgument;
    // The instance takes over one reference to the context, added here with
    // no lock held.
    std::shared_ptr<const Ptr<FUnknown>> context = hostContext();
    InstanceInfo info;
    info.hostContext = Ptr<FUnknown>::share(context ? context->get() : nullptr).detach();
    IPlugVST3* plug = constructInstance(info);
    if (!plug) {
      // No instance exists to own the context reference detached above, so it is adopted back and
      // dropped; otherwise the host's context would leak.
      Ptr<FUnknown>::adopt(info.hostContext).reset();
      return kOutOfMemory;
    }
    if (Binding::of(*plug).queryInterface(iid, obj) != kResultOk) {
      delete plug;
      return kNoInterface;
    }
    // Only now is the derived object complete: OnIdle may start.
    auto loop = vst3::queryInterface<Linux::IRunLoop>(Binding::factoryContextOf(*plug));
    // The driver takes its own reference to the loop, so the local one may go at return. The loop
    // is null when the host context offers no IRunLoop.
    IdleDriver::instance().add(plug, loop.get());
    return kResultOk;
  }

  tresult getClassInfo2(int32 index, PClassInfo2* info) override {
    if (index != 0 || !info) return kInvalidArgument;
    const PlugClassInfo& c = GetPlugClassInfo();
    *info = PClassInfo2{};
    std::memcpy(info->cid, c.classId.bytes, 16);
    info->cardinality = c.cardinality;
    copyString(info->category, c.category);
    copyString(info->name, c.name);
    info->classFlags = c.classFlags;
    copyString(info->subCategories, c.subCategories);
    copyString(info->vendor, c.classVendor);
    copyString(info->version, c.version);
    copyString(info->sdkVersion, c.sdkVersion);
    return kResultOk;
  }

  tresult getClassInfoUnicode(int32 index, PClassInfoW* info) override {
    if (index != 0 || !info) return kInvalidArgument;
    const PlugClassInfo& c = GetPlugClassInfo();
    *info = PClassInfoW{};
    std::memcpy(info->cid, c.classId.bytes, 16);
    info->cardinality = c.cardinality;
    copyString(info->category, c.category);
    toUtf16(c.name, info->name, 64);
    info->classFlags = c.classFlags;
    copyString(info->subCategories, c.subCategories);
    toUtf16(c.classVendor, info->vendor, 64);
    toUtf16(c.version, info->version, 64);
    toUtf16(c.sdkVersion, info->sdkVersion, 64);
    return kResultOk;
  }

  tresult setHostContext(FUnknown* context) override {
    std::shared_ptr<const Ptr<FUnknown>> fresh;
    // A null context leaves `fresh` empty, so the swap clears the stored one.
    if (context) fresh = std::make_shared<const Ptr<FUnknown>>(Ptr<FUnknown>::share(context));
    {
      std::lock_guard lock(contextMutex);
      context_.swap(fresh);
    }
    return kResultOk;  // the old context is released here, with no lock held
  }

  // Returns a copy of the shared pointer, so a context that setHostContext replaces meanwhile
  // stays alive until the caller is done with it. Copying changes only the shared pointer's count
  // and makes no host call under the mutex.
  std::shared_ptr<const Ptr<FUnknown>> hostContext() {
    std::lock_guard lock(contextMutex);
    return context_;
  }

  // Starts at 1 for the caller that created the factory, so a second acquireFactory makes it 2 and
  // two releases end it.
  std::atomic<uint32> refs{1};

 private:
  std::mutex contextMutex;  // guards context_ only; never held across a host call
  std::shared_ptr<const Ptr<FUnknown>> context_;
};

}  // namespace

IPlugVST3* constructInstance(const InstanceInfo& info) {
  // Held for the whole of MakePlug, and not recursive: a MakePlug that built another instance
  // through here on the same thread would deadlock.
  std::lock_guard lock(constructionMutex());
  return MakePlug(info);
}

IPluginFactory* acquireFactory() {
  std::lock_guard lock(factoryMutex());
  if (gFactory) {
    gFactory->refs.fetch_add(1);
  } else {
    gFactory = new Factory;
  }
  return gFactory;
}

}  // namespace iplug::detail
