/*
 * Opens a plug-in's editor inside an X11 window and drives it from one loop. open() creates the
 * view, gives it a frame and optionally a scale, makes a window of the size it reports and
 * attaches it there. runOnce() then serves the loop, while WindowEvents routes activity on the
 * window's X connection to onWindowEvents(), which passes on resizes and keys and notes close
 * requests. The destructor detaches the view before the window closes.
 */
#include "editor_host.h"

#include <atomic>

namespace vst3host {

using namespace vst3;

// The window's own connection, watched by the same loop as the plug-in's.
class EditorHost::WindowEvents final : public Linux::IEventHandler {
 public:
  explicit WindowEvents(EditorHost* h) : host(h) {}
  tresult queryInterface(const TUID iid, void** obj) override {
    if (!obj) return kInvalidArgument;
    if (sameUid(iid, FUnknown::iid) || sameUid(iid, Linux::IEventHandler::iid)) {
      *obj = static_cast<Linux::IEventHandler*>(this);
      addRef();
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 addRef() override { return ++refs; }
  uint32 release() override {
    const uint32 left = --refs;
    if (left == 0) delete this;
    return left;
  }
  void onFDIsSet(Linux::FileDescriptor) override {
    // host is null once the EditorHost has let go of this object; a late callback then does
    // nothing.
    if (host) host->onWindowEvents();
  }
  EditorHost* host;
  std::atomic<uint32> refs{1};
};

std::unique_ptr<EditorHost> EditorHost::open(IEditController* controller, const Options& options,
                                             std::string& error) {
  if (!controller) {
    error = "no edit controller";
    return nullptr;
  }
  // From here on an early return destroys h, whose destructor copes with a partly built host by
  // testing which members are set.
  std::unique_ptr<EditorHost> h(new EditorHost);
  h->view_ = Ptr<IPlugView>::adopt(controller->createView("editor"));
  if (!h->view_) {
    error = "the plug-in has no editor view";
    return nullptr;
  }
  if (h->view_->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) != kResultTrue) {
    error = "the editor does not support X11 windows";
    return nullptr;
  }
  h->onKey_ = options.onKey;
  h->loop_ = RunLoop::make();
  // Without offerRunLoop the frame gets an empty pointer; the loop itself still exists and watches
  // the window.
  h->frame_ = PlugFrame::make(options.offerRunLoop ? h->loop_ : Ptr<RunLoop>());
  h->view_->setFrame(h->frame_.get());
  // Comes before getSize, so that the size read below can already reflect the scale.
  if (options.scale > 0) {
    if (auto s = queryInterface<IPlugViewContentScaleSupport>(h->view_.get())) s->setContentScaleFactor(options.scale);
  }
  ViewRect r{};
  if (h->view_->getSize(&r) != kResultOk || r.getWidth() <= 0 || r.getHeight() <= 0) {
    error = "the editor reports no size";
    return nullptr;
  }
  h->window_ = X11HostWindow::open(r.getWidth(), r.getHeight(), options.title, error);
  if (!h->window_) return nullptr;
  EditorHost* self = h.get();
  h->frame_->setResizeHandler([self](ViewRect& want) {
    self->window_->resize(want.getWidth(), want.getHeight());
    return true;
  });
  h->events_ = new WindowEvents(self);
  h->loop_->registerEventHandler(h->events_, h->window_->fd());
  void* parent = reinterpret_cast<void*>(static_cast<uintptr_t>(h->window_->window()));
  if (h->view_->attached(parent, kPlatformTypeX11EmbedWindowID) != kResultOk) {
    error = "the editor could not be attached (no run loop offered, or no window)";
    return nullptr;
  }
  // From now on the destructor owes the view a removed(); after a failed attach it skips that
  // call.
  h->attached_ = true;
  return h;
}

EditorHost::~EditorHost() {
  if (view_) {
    if (attached_) view_->removed();
    view_->setFrame(nullptr);
    view_.reset();
  }
  if (events_) {
    loop_->unregisterEventHandler(events_);
    // Cleared before our reference goes, in case another holder keeps the object alive longer than
    // this host.
    events_->host = nullptr;
    events_->release();
  }
  // The handler captured a raw pointer to this object, and the plug-in may still hold the frame,
  // so the link is cut before the window goes.
  if (frame_) frame_->setResizeHandler(nullptr);
  window_.reset();
}

void EditorHost::onWindowEvents() {
  const X11HostWindow::Events e = window_->process();
  if (e.closeRequested) closeRequested_ = true;
  if (e.resized) userResize(window_->width(), window_->height());
  for (const X11HostWindow::Key& k : e.keys) {
    if (!view_ || !attached_) break;
    const tresult r = k.down ? view_->onKeyDown(k.character, static_cast<int16>(k.keyCode), static_cast<int16>(k.modifiers))
                             : view_->onKeyUp(k.character, static_cast<int16>(k.keyCode), static_cast<int16>(k.modifiers));
    // Reported after the view has answered; a key counts as handled only if the answer was
    // kResultTrue.
    if (onKey_) onKey_(k, r == kResultTrue);
  }
}

void EditorHost::userResize(int width, int height) {
  ViewRect r{0, 0, width, height};
  if (view_->canResize() == kResultTrue) view_->checkSizeConstraint(&r);
  // The window follows the constrained size: dragged to 500 x 300 with a view that insists on 500
  // x 400, it is resized to 500 x 400 and onSize gets that same rectangle. A view that cannot
  // resize is not asked for a constraint and is told the size as it came.
  if (r.getWidth() != window_->width() || r.getHeight() != window_->height())
    window_->resize(r.getWidth(), r.getHeight());
  view_->onSize(&r);
}

bool EditorHost::runOnce(int maxMs) {
  loop_->wait(maxMs);
  // Events Xlib read while answering a request are not on the socket any
  // more (looked for without a system call).
  if (window_->eventsQueued()) onWindowEvents();
  return !closeRequested_ && !window_->lost();
}

}  // namespace vst3host
