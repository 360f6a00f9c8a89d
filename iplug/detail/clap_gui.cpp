// The CLAP editor: the same view the VST 3 face gives a host (PlugView), in
// an X11 window the host embeds it in. The bridge is the view's frame (its
// resize requests go to the host) and its run loop (the host's timer and
// descriptor support), so the editor ticks and reads its X connection on the
// host's main thread, and the idle step moves onto the same loop while the
// view is attached, as with a VST 3 host's run loop. Where the host has no
// timers, or stops calling them, the framework's idle thread ticks the editor.
#include <cmath>
#include <cstring>

#include "iplug/IPlugVST3.h"
#include "iplug/detail/binding.h"
#include "iplug/detail/clap_plugin.h"

namespace iplug::detail {

using namespace vst3;

const clap::PluginGui ClapPlugin::kGui = {
    &ClapPlugin::guiIsApiSupported, &ClapPlugin::guiGetPreferredApi, &ClapPlugin::guiCreate,
    &ClapPlugin::guiDestroy,        &ClapPlugin::guiSetScale,        &ClapPlugin::guiGetSize,
    &ClapPlugin::guiCanResize,      &ClapPlugin::guiGetResizeHints,  &ClapPlugin::guiAdjustSize,
    &ClapPlugin::guiSetSize,        &ClapPlugin::guiSetParent,       &ClapPlugin::guiSetTransient,
    &ClapPlugin::guiSuggestTitle,   &ClapPlugin::guiShow,            &ClapPlugin::guiHide,
};
const clap::PluginTimerSupport ClapPlugin::kTimerSupport = {&ClapPlugin::onTimer};
const clap::PluginPosixFdSupport ClapPlugin::kPosixFdSupport = {&ClapPlugin::onFd};

bool ClapPlugin::guiIsApiSupported(const clap::Plugin* p, const char* api, bool isFloating) {
  return !isFloating && api && std::strcmp(api, clap::kWindowApiX11) == 0 && of(p).plug_.GetConfig().plugHasUI;
}

bool ClapPlugin::guiGetPreferredApi(const clap::Plugin*, const char** api, bool* isFloating) {
  if (api) *api = clap::kWindowApiX11;
  if (isFloating) *isFloating = false;
  return true;
}

bool ClapPlugin::guiCreate(const clap::Plugin* p, const char* api, bool isFloating) {
  ClapPlugin& s = of(p);
  if (!guiIsApiSupported(p, api, isFloating) || s.view_ || !s.bridge_) return false;
  s.view_ = Binding::of(s.plug_).controller.createView(kEditorViewType);
  if (!s.view_) return false;
  s.view_->setFrame(static_cast<IPlugFrame*>(s.bridge_.get()));
  return true;
}

void ClapPlugin::guiDestroy(const clap::Plugin* p) { of(p).destroyView(); }

void ClapPlugin::destroyView() {
  IPlugView* view = view_;
  if (!view) return;
  view_ = nullptr;
  view->removed();  // nothing when it was never attached
  view->setFrame(nullptr);
  view->release();
}

bool ClapPlugin::guiSetScale(const clap::Plugin* p, double scale) {
  ClapPlugin& s = of(p);
  auto support = vst3::queryInterface<IPlugViewContentScaleSupport>(s.view_);
  return support && std::isfinite(scale) && support->setContentScaleFactor(static_cast<float>(scale)) == kResultTrue;
}

bool ClapPlugin::guiGetSize(const clap::Plugin* p, std::uint32_t* width, std::uint32_t* height) {
  ClapPlugin& s = of(p);
  ViewRect r;
  if (!s.view_ || !width || !height || s.view_->getSize(&r) != kResultOk) return false;
  *width = static_cast<std::uint32_t>(r.getWidth());
  *height = static_cast<std::uint32_t>(r.getHeight());
  return true;
}

bool ClapPlugin::guiCanResize(const clap::Plugin* p) {
  ClapPlugin& s = of(p);
  return s.view_ && s.view_->canResize() == kResultTrue;
}

bool ClapPlugin::guiGetResizeHints(const clap::Plugin* p, clap::GuiResizeHints* hints) {
  const Config& c = of(p).plug_.GetConfig();
  if (!hints || !c.plugHostResize) return false;
  hints->canResizeHorizontally = hints->canResizeVertically = true;
  // The editor's opening size gives the aspect it keeps.
  hints->preserveAspectRatio = c.plugWidth > 0 && c.plugHeight > 0;
  hints->aspectRatioWidth = static_cast<std::uint32_t>(c.plugWidth > 0 ? c.plugWidth : 0);
  hints->aspectRatioHeight = static_cast<std::uint32_t>(c.plugHeight > 0 ? c.plugHeight : 0);
  return true;
}

bool ClapPlugin::guiAdjustSize(const clap::Plugin* p, std::uint32_t* width, std::uint32_t* height) {
  ClapPlugin& s = of(p);
  if (!s.view_ || !width || !height) return false;
  ViewRect r{0, 0, static_cast<int32>(*width), static_cast<int32>(*height)};
  if (s.view_->checkSizeConstraint(&r) != kResultTrue) return false;
  *width = static_cast<std::uint32_t>(r.getWidth());
  *height = static_cast<std::uint32_t>(r.getHeight());
  return true;
}

bool ClapPlugin::guiSetSize(const clap::Plugin* p, std::uint32_t width, std::uint32_t height) {
  ClapPlugin& s = of(p);
  if (!s.view_) return false;
  ViewRect r{0, 0, static_cast<int32>(width), static_cast<int32>(height)};
  return s.view_->onSize(&r) == kResultOk;
}

bool ClapPlugin::guiSetParent(const clap::Plugin* p, const clap::Window* window) {
  ClapPlugin& s = of(p);
  if (!s.view_ || !window || !window->api || std::strcmp(window->api, clap::kWindowApiX11) != 0) return false;
  const bool ok = s.view_->attached(reinterpret_cast<void*>(window->x11), kPlatformTypeX11EmbedWindowID) == kResultOk;
  if (!ok && s.bridge_) s.bridge_->log(clap::kLogWarning, "the editor could not open in the host's window");
  return ok;
}

bool ClapPlugin::guiSetTransient(const clap::Plugin*, const clap::Window*) { return false; }
void ClapPlugin::guiSuggestTitle(const clap::Plugin*, const char*) {}

// The embedded view is shown with its parent and draws nothing while hidden.
bool ClapPlugin::guiShow(const clap::Plugin* p) { return of(p).view_ != nullptr; }
bool ClapPlugin::guiHide(const clap::Plugin* p) { return of(p).view_ != nullptr; }

// ---- the host's main-thread loop ------------------------------------------------

void ClapPlugin::onTimer(const clap::Plugin* p, clap::Id timerId) {
  ClapPlugin& s = of(p);
  if (!s.bridge_) return;
  s.bridge_->deliverDeferred();
  s.bridge_->onTimer(timerId);
}

void ClapPlugin::onFd(const clap::Plugin* p, int fd, std::uint32_t) {
  ClapPlugin& s = of(p);
  if (!s.bridge_) return;
  s.bridge_->onFd(fd);  // the bridge's own descriptor is emptied first: a wake-up after it is kept
  s.bridge_->deliverDeferred();
}

}  // namespace iplug::detail
