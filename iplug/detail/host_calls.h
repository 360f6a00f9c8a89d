// Calls from an instance into the host's component handler (edits and
// setDirty) and into the frame of its attached view (resize requests), made
// so that no lock of ours is ever held across them: a host
// may forward any call to its UI thread and wait there, and its UI thread may
// at that moment be waiting for one of our locks (a state call, the editor).
//
// A call posted by a thread that holds the instance's UI lock is queued and
// delivered by that same thread right after it releases the lock
// (IPlugVST3::UILock); a call posted without it is delivered at once. Each
// thread delivers only its own calls, so the host sees every call on the
// thread that made it, in order.
#pragma once

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "iplug/vst3/vst3.h"

namespace iplug::detail {

class HostCalls {
 public:
  enum Kind { kBeginEdit, kPerformEdit, kEndEdit, kSetDirty, kResizeView };

  HostCalls() = default;
  HostCalls(const HostCalls&) = delete;
  HostCalls& operator=(const HostCalls&) = delete;

  // The host's setComponentHandler (null: none). References are taken and
  // dropped with no lock held.
  void setHandler(vst3::IComponentHandler* handler);
  bool hasHandler() const;

  // The attached view and its frame, which resize requests go to (null:
  // none; the requests are then dropped). The view must stay valid until it
  // is cleared again; it is only used on the thread that delivers.
  void setView(vst3::IPlugView* view, vst3::IPlugFrame* frame);
  bool hasView() const;

  // Queues one call for the calling thread.
  void post(Kind kind, vst3::ParamID id = 0, double value = 0);
  // Queues a resize request of the view to width x height (view units).
  void postResize(vst3::int32 width, vst3::int32 height);

 private:
  // One reference to the host's handler; whoever drops the last copy
  // releases it, always outside mutex_.
  struct HandlerRef {
    vst3::Ptr<vst3::IComponentHandler> ptr;
  };
  struct ViewRef {
    vst3::IPlugView* view = nullptr;
    vst3::Ptr<vst3::IPlugFrame> frame;
  };
  struct Call {
    Kind kind;
    vst3::ParamID id;
    double value;
    vst3::int32 width, height;
    std::thread::id thread;
  };


 public:
  // The calling thread's queued calls, with the handler and view to make
  // them on: they stay valid after the instance is gone, so a thread can
  // make them once it no longer counts as working for the instance.
  class Batch {
   public:
    // Makes the calls, never while holding a lock of ours; calls without
    // their handler or view are dropped.
    void deliver();

   private:
    friend class HostCalls;
    std::vector<Call> calls_;
    std::shared_ptr<HandlerRef> handler_;
    std::shared_ptr<ViewRef> view_;
  };
  // Takes the calling thread's queued calls out of the queue.
  Batch take();
  // Makes the calling thread's queued calls now (take().deliver()).
  void deliver() { take().deliver(); }

 private:
  mutable std::mutex mutex_;  // guards handler_, view_ and queue_ only; never held across a host call
  std::shared_ptr<HandlerRef> handler_;
  std::shared_ptr<ViewRef> view_;
  std::vector<Call> queue_;
};

}  // namespace iplug::detail
