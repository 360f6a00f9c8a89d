// The frame a host gives a plug-in's view (IPlugFrame): resize requests from
// the plug-in are carried out by the host's window (a callback) and answered
// with onSize in the same call, as hosts do. When made with a run loop, the
// frame also offers it (Linux::IRunLoop), as Linux hosts do.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "iplug/vst3/vst3.h"
#include "run_loop.h"

namespace vst3host {

class PlugFrame final : public vst3::IPlugFrame {
 public:
  // `loop` may be null: a frame that offers no run loop.
  static vst3::Ptr<PlugFrame> make(vst3::Ptr<RunLoop> loop) {
    return vst3::Ptr<PlugFrame>::adopt(new PlugFrame(std::move(loop)));
  }
  PlugFrame(const PlugFrame&) = delete;
  PlugFrame& operator=(const PlugFrame&) = delete;

  // The host's window takes a new size for the view (pixels); it may change
  // the rectangle. Returning false refuses the request (no onSize). Without a
  // callback every request is taken as it is.
  void setResizeHandler(std::function<bool(vst3::ViewRect&)> f);

  struct Request {
    vst3::int32 width, height;
    std::thread::id thread;
  };
  std::vector<Request> requests() const;
  RunLoop* loop() const { return loop_.get(); }

  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 addRef() override { return ++refs_; }
  vst3::uint32 release() override;
  vst3::tresult resizeView(vst3::IPlugView* view, vst3::ViewRect* newSize) override;

 private:
  explicit PlugFrame(vst3::Ptr<RunLoop> loop) : loop_(std::move(loop)) {}
  ~PlugFrame() = default;

  vst3::Ptr<RunLoop> loop_;
  mutable std::mutex mutex_;
  std::function<bool(vst3::ViewRect&)> onResize_;
  std::vector<Request> requests_;
  std::atomic<vst3::uint32> refs_{1};
};

}  // namespace vst3host
