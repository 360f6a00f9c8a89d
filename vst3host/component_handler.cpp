/*
 * Turns each host callback into an event stamped with the calling thread and appends it to a
 * mutex-guarded list. The callbacks funnel through record(), which also wakes threads blocked in
 * waitFor(); the other readers copy, drain, count or clear the list under the same mutex.
 * performEdit additionally passes the value to an optional forwarding target.
 */
#include "component_handler.h"

namespace vst3host {

using namespace vst3;

tresult RecordingHandler::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  *obj = nullptr;
  // Both base interfaces derive from FUnknown, so one has to be picked; going through
  // IComponentHandler gives the same FUnknown pointer on each query.
  if (sameUid(iid, FUnknown::iid) || sameUid(iid, IComponentHandler::iid)) {
    *obj = static_cast<IComponentHandler*>(this);
  } else if (offerHandler2_ && sameUid(iid, IComponentHandler2::iid)) {
    *obj = static_cast<IComponentHandler2*>(this);
  } else {
    return kNoInterface;
  }
  addRef();
  return kResultOk;
}

tresult RecordingHandler::record(HandlerEvent e) {
  e.thread = std::this_thread::get_id();
  {
    std::lock_guard<std::mutex> l(mutex_);
    events_.push_back(e);
  }
  changed_.notify_all();
  return kResultOk;
}

tresult RecordingHandler::beginEdit(ParamID id) { return record({HandlerEvent::BeginEdit, id, 0, 0, {}}); }
tresult RecordingHandler::performEdit(ParamID id, ParamValue v) {
  std::function<void(ParamID, double)> to;
  {
    // Copies the target, so forwardEdits may replace it while a call is running; the edit under
    // way still uses the old one.
    std::lock_guard<std::mutex> l(mutex_);
    to = forward_;
  }
  // Outside the lock: the target may call into the plug-in.
  if (to) to(id, v);
  // Recorded after forwarding: whoever sees this event through waitFor knows the target has
  // already returned.
  return record({HandlerEvent::PerformEdit, id, v, 0, {}});
}

void RecordingHandler::forwardEdits(std::function<void(ParamID, double)> to) {
  std::lock_guard<std::mutex> l(mutex_);
  forward_ = std::move(to);
}
tresult RecordingHandler::endEdit(ParamID id) { return record({HandlerEvent::EndEdit, id, 0, 0, {}}); }
tresult RecordingHandler::restartComponent(int32 flags) { return record({HandlerEvent::Restart, 0, 0, flags, {}}); }
tresult RecordingHandler::setDirty(TBool state) { return record({HandlerEvent::SetDirty, 0, state ? 1.0 : 0.0, 0, {}}); }
tresult RecordingHandler::requestOpenEditor(FIDString) { return record({HandlerEvent::RequestOpenEditor, 0, 0, 0, {}}); }
tresult RecordingHandler::startGroupEdit() { return record({HandlerEvent::StartGroupEdit, 0, 0, 0, {}}); }
tresult RecordingHandler::finishGroupEdit() { return record({HandlerEvent::FinishGroupEdit, 0, 0, 0, {}}); }

std::vector<HandlerEvent> RecordingHandler::take() {
  std::lock_guard<std::mutex> l(mutex_);
  std::vector<HandlerEvent> out;
  // Empties events_ and hands over its contents in one locked step, so an event arriving from
  // another thread lands either in this result or in a later one.
  out.swap(events_);
  return out;
}

std::vector<HandlerEvent> RecordingHandler::events() const {
  std::lock_guard<std::mutex> l(mutex_);
  return events_;
}

int RecordingHandler::count(HandlerEvent::Kind kind) const {
  std::lock_guard<std::mutex> l(mutex_);
  int n = 0;
  for (const auto& e : events_) n += e.kind == kind;
  return n;
}

void RecordingHandler::clear() {
  std::lock_guard<std::mutex> l(mutex_);
  events_.clear();
}

bool RecordingHandler::waitFor(const std::function<bool(const std::vector<HandlerEvent>&)>& pred,
                               std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> l(mutex_);
  // pred runs with mutex_ held, so it must look only at the vector it is given: calling events()
  // or count() from it would lock the same non-recursive mutex again.
  return changed_.wait_for(l, timeout, [&] { return pred(events_); });
}

}  // namespace vst3host
