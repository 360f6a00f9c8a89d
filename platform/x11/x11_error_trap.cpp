#include "platform/x11/x11_error_trap.h"

#include <X11/Xlib.h>

#include <atomic>
#include <mutex>

namespace {

constexpr int kSlots = 32;

// Slots of the open traps: the connection each traps and its error count.
// The handler reads them without a lock (it may run inside Xlib on any
// thread); opening and closing traps is serialised by gMutex.
std::atomic<Display*> gDisplays[kSlots];
std::atomic<int> gErrors[kSlots];
std::mutex gMutex;
int gOpen = 0;                               // under gMutex
std::atomic<XErrorHandler> gPrevious{nullptr};  // the handler before ours

int onError(Display* d, XErrorEvent* e) {
  bool ours = false;
  for (int i = 0; i < kSlots; ++i) {
    if (gDisplays[i].load(std::memory_order_acquire) == d) {
      gErrors[i].fetch_add(1, std::memory_order_relaxed);
      ours = true;
    }
  }
  if (ours) return 0;
  XErrorHandler prev = gPrevious.load(std::memory_order_acquire);
  return prev ? prev(d, e) : 0;
}

}  // namespace

X11ErrorTrap::X11ErrorTrap(void* display) : display_(display) {
  if (!display_) return;
  std::lock_guard lock(gMutex);
  for (int i = 0; i < kSlots; ++i) {
    Display* d = gDisplays[i].load(std::memory_order_relaxed);
    if (d == static_cast<Display*>(display_)) nested_ = true;
    if (!d && slot_ < 0) slot_ = i;
  }
  if (slot_ < 0) return;  // too many at once: this stretch goes untrapped
  gErrors[slot_].store(0, std::memory_order_relaxed);
  gDisplays[slot_].store(static_cast<Display*>(display_), std::memory_order_release);
  if (gOpen++ == 0) {
    XErrorHandler prev = XSetErrorHandler(onError);
    gPrevious.store(prev == onError ? nullptr : prev, std::memory_order_release);
  }
}

X11ErrorTrap::~X11ErrorTrap() {
  if (slot_ < 0) return;
  // Inside another trap of the same connection, that one's final round trip
  // reports what this one's requests still have to report. When the server
  // has answered every request made so far, there is nothing left to report.
  Display* d = static_cast<Display*>(display_);
  if (!closing_ && !nested_ && LastKnownRequestProcessed(d) + 1 < NextRequest(d)) XSync(d, False);
  std::lock_guard lock(gMutex);
  gDisplays[slot_].store(nullptr, std::memory_order_release);
  if (--gOpen == 0) {
    XErrorHandler current = XSetErrorHandler(gPrevious.load(std::memory_order_acquire));
    // Someone installed a handler of their own meanwhile (and will put ours
    // back when done): theirs stays.
    if (current != onError) XSetErrorHandler(current);
  }
}

int X11ErrorTrap::errors() const {
  return slot_ < 0 ? 0 : gErrors[slot_].load(std::memory_order_relaxed);
}

void X11LeaveConnectionLossToHost(void* display) {
  if (display) XSetIOErrorExitHandler(static_cast<Display*>(display), [](Display*, void*) {}, nullptr);
}
