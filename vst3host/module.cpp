/*
 * Finds the shared object inside a bundle, loads it and holds it together with its factory until
 * the Module is destroyed. load stores each result in the Module as soon as it has it, so an early
 * return lets the destructor undo just the steps already done. Objects a caller got from the
 * factory run code in the library, so they must be released before the Module goes.
 */
#include "module.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

namespace vst3host {

std::string modulePathOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return path;
  // The bundle's own name gives the module's: resolve "..", links and
  // trailing slashes first.
  char* real = ::realpath(path.c_str(), nullptr);
  std::string bundle = real ? real : path;
  std::free(real);
  while (bundle.size() > 1 && bundle.back() == '/') bundle.pop_back();
  std::string name = bundle.substr(bundle.find_last_of('/') + 1);
  const std::string ext = ".vst3";
  // For "Foo.vst3" the suffix starts at 8 - 5 = 3 and "Foo" is left, so the path ends in "Foo.so".
  // A folder without the suffix keeps its whole name.
  if (name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
    name.resize(name.size() - ext.size());
  return bundle + "/Contents/" VST3HOST_ARCH_FOLDER "/" + name + ".so";
}

std::unique_ptr<Module> Module::load(const std::string& path, std::string& error, LoadOptions options) {
  std::unique_ptr<Module> m(new Module);
  m->modulePath_ = modulePathOf(path);
  struct stat st {};
  if (::stat(m->modulePath_.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "no module file at " + m->modulePath_;
    return nullptr;
  }
  m->handle_ = ::dlopen(m->modulePath_.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!m->handle_) {
    const char* e = ::dlerror();
    error = std::string("cannot load ") + m->modulePath_ + ": " + (e ? e : "unknown error");
    return nullptr;
  }
  m->getFactory_ = reinterpret_cast<vst3::GetFactoryProc>(m->symbol("GetPluginFactory"));
  auto entry = reinterpret_cast<vst3::ModuleEntryProc>(m->symbol("ModuleEntry"));
  m->exit_ = reinterpret_cast<vst3::ModuleExitProc>(m->symbol("ModuleExit"));
  if (!m->getFactory_) {
    error = m->modulePath_ + " exports no GetPluginFactory";
    return nullptr;
  }
  if (!entry || !m->exit_) {
    error = m->modulePath_ + " exports no ModuleEntry/ModuleExit";
    return nullptr;
  }
  if (options.callModuleEntry) {
    if (!entry(m->handle_)) {
      error = m->modulePath_ + ": ModuleEntry failed";
      return nullptr;
    }
    // Set only once ModuleEntry has succeeded: after a failed or skipped entry the destructor
    // leaves out ModuleExit as well.
    m->entered_ = true;
  }
  m->factory_ = vst3::Ptr<vst3::IPluginFactory>::adopt(m->getFactory_());
  if (!m->factory_) {
    error = m->modulePath_ + ": GetPluginFactory returned no factory";
    return nullptr;
  }
  return m;
}

Module::~Module() {
  // The order matters: releasing the factory and calling ModuleExit both run code inside the
  // library, which dlclose may unmap.
  factory_.reset();
  if (entered_ && exit_) exit_();
  if (handle_) ::dlclose(handle_);
}

void* Module::symbol(const char* name) const { return handle_ ? ::dlsym(handle_, name) : nullptr; }

int Module::findClass(const char* category) const {
  if (!factory_) return -1;
  const vst3::int32 n = factory_->countClasses();
  for (vst3::int32 i = 0; i < n; ++i) {
    vst3::PClassInfo info{};
    // The comparison stops at the size of the category field, so a field filled to its last byte
    // without a terminator is not read past. A class whose info cannot be fetched is passed over.
    if (factory_->getClassInfo(i, &info) == vst3::kResultOk &&
        std::strncmp(info.category, category, sizeof info.category) == 0)
      return i;
  }
  return -1;
}

}  // namespace vst3host
