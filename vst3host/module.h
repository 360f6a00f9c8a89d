// A VST 3 module loaded from a bundle path the way a Linux host does it:
// dlopen the .so inside the bundle, call ModuleEntry, take the factory, and on
// the way out release it, call ModuleExit and dlclose.
#pragma once

#include <memory>
#include <string>

#include "iplug/vst3/vst3.h"

namespace vst3host {

struct LoadOptions {
  // Some hosts never call ModuleEntry; a module must work without it.
  bool callModuleEntry = true;
};

class Module {
 public:
  // `path` is a .vst3 bundle folder (Contents/<arch>-linux/<stem>.so inside)
  // or a module file itself. Returns null and fills `error` on failure.
  static std::unique_ptr<Module> load(const std::string& path, std::string& error,
                                      LoadOptions options = {});
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  const std::string& modulePath() const { return modulePath_; }
  vst3::IPluginFactory* factory() const { return factory_.get(); }
  vst3::Ptr<vst3::IPluginFactory2> factory2() const { return vst3::queryInterface<vst3::IPluginFactory2>(factory_.get()); }
  vst3::Ptr<vst3::IPluginFactory3> factory3() const { return vst3::queryInterface<vst3::IPluginFactory3>(factory_.get()); }
  // The exported GetPluginFactory, for callers that check what repeated calls return.
  vst3::GetFactoryProc getFactoryProc() const { return getFactory_; }
  // Resolves another exported symbol (null when absent).
  void* symbol(const char* name) const;

  // Index of the first class of `category`, -1 if none.
  int findClass(const char* category) const;

 private:
  Module() = default;
  void* handle_ = nullptr;
  std::string modulePath_;
  vst3::GetFactoryProc getFactory_ = nullptr;
  vst3::ModuleExitProc exit_ = nullptr;
  bool entered_ = false;
  vst3::Ptr<vst3::IPluginFactory> factory_;
};

// The module file of a bundle: <bundle>/Contents/<arch>-linux/<stem>.so; a
// path that is not a folder is returned unchanged.
std::string modulePathOf(const std::string& path);

}  // namespace vst3host
