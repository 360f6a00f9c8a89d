// Small host-side stand-ins for the iplug tests: a memory stream, parameter
// changes, an attribute list, a run loop, a component handler and a host
// context. Stack objects; their reference counts are not used.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "iplug/vst3/vst3.h"

namespace fakes {

using namespace vst3;

template <class I>
struct Unowned : I {
  tresult queryInterface(const TUID iid, void** obj) override {
    if (sameUid(iid, FUnknown::iid) || sameUid(iid, I::iid)) {
      *obj = static_cast<I*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 addRef() override { return 1; }
  uint32 release() override { return 1; }
};

struct MemoryStream : Unowned<IBStream> {
  std::vector<char> data;
  int64 pos = 0;
  int maxRead = 1 << 30;  // bytes handed out per read call
  tresult read(void* buf, int32 n, int32* got) override {
    int32 k = 0;
    if (n > 0 && pos < int64(data.size())) k = int32(std::min<int64>({int64(n), int64(data.size()) - pos, maxRead}));
    if (k > 0) std::memcpy(buf, data.data() + pos, size_t(k));
    pos += k;
    if (got) *got = k;
    return kResultOk;
  }
  tresult write(void* buf, int32 n, int32* wrote) override {
    if (n < 0) return kInvalidArgument;
    if (pos + n > int64(data.size())) data.resize(size_t(pos + n));
    std::memcpy(data.data() + pos, buf, size_t(n));
    pos += n;
    if (wrote) *wrote = n;
    return kResultOk;
  }
  tresult seek(int64 p, int32 mode, int64* result) override {
    int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? pos : int64(data.size());
    if (base + p < 0) return kInvalidArgument;
    pos = base + p;
    if (result) *result = pos;
    return kResultOk;
  }
  tresult tell(int64* p) override {
    if (p) *p = pos;
    return kResultOk;
  }
};

struct ValueQueue : Unowned<IParamValueQueue> {
  ParamID id = 0;
  std::vector<std::pair<int32, double>> points;
  ParamID getParameterId() override { return id; }
  int32 getPointCount() override { return int32(points.size()); }
  tresult getPoint(int32 i, int32& offset, double& v) override {
    if (i < 0 || i >= int32(points.size())) return kInvalidArgument;
    offset = points[size_t(i)].first;
    v = points[size_t(i)].second;
    return kResultOk;
  }
  tresult addPoint(int32 offset, double v, int32& index) override {
    points.emplace_back(offset, v);
    index = int32(points.size()) - 1;
    return kResultOk;
  }
};

struct ParamChanges : Unowned<IParameterChanges> {
  std::vector<ValueQueue> queues;
  void add(ParamID id, std::vector<std::pair<int32, double>> pts) {
    queues.emplace_back();
    queues.back().id = id;
    queues.back().points = std::move(pts);
  }
  int32 getParameterCount() override { return int32(queues.size()); }
  IParamValueQueue* getParameterData(int32 i) override {
    return i >= 0 && i < int32(queues.size()) ? &queues[size_t(i)] : nullptr;
  }
  IParamValueQueue* addParameterData(const ParamID&, int32&) override { return nullptr; }
};

struct AttributeList : Unowned<IAttributeList> {
  std::map<std::string, int64> ints;
  std::map<std::string, std::u16string> strings;
  tresult setInt(AttrID id, int64 v) override { ints[id] = v; return kResultOk; }
  tresult getInt(AttrID id, int64& v) override {
    auto it = ints.find(id);
    if (it == ints.end()) return kResultFalse;
    v = it->second;
    return kResultOk;
  }
  tresult setFloat(AttrID, double) override { return kNotImplemented; }
  tresult getFloat(AttrID, double&) override { return kResultFalse; }
  tresult setString(AttrID id, const TChar* s) override { strings[id] = s; return kResultOk; }
  tresult getString(AttrID id, TChar* out, uint32 bytes) override {
    auto it = strings.find(id);
    if (it == strings.end() || bytes < 2) return kResultFalse;
    size_t units = bytes / 2;
    size_t n = std::min(units - 1, it->second.size());
    std::memcpy(out, it->second.data(), n * 2);
    out[n] = 0;
    return kResultOk;
  }
  tresult setBinary(AttrID, const void*, uint32) override { return kNotImplemented; }
  tresult getBinary(AttrID, const void*&, uint32&) override { return kResultFalse; }
};

struct RunLoop : Unowned<Linux::IRunLoop> {
  std::vector<Linux::ITimerHandler*> timers;
  std::vector<uint64> intervals;
  tresult registerEventHandler(Linux::IEventHandler*, Linux::FileDescriptor) override { return kResultOk; }
  tresult unregisterEventHandler(Linux::IEventHandler*) override { return kResultOk; }
  tresult registerTimer(Linux::ITimerHandler* h, uint64 ms) override {
    h->addRef();
    timers.push_back(h);
    intervals.push_back(ms);
    return kResultOk;
  }
  tresult unregisterTimer(Linux::ITimerHandler* h) override {
    auto it = std::find(timers.begin(), timers.end(), h);
    if (it == timers.end()) return kInvalidArgument;
    intervals.erase(intervals.begin() + (it - timers.begin()));
    timers.erase(it);
    h->release();
    return kResultOk;
  }
  void fire() {
    auto copy = timers;
    for (auto* t : copy) t->onTimer();
  }
};

// Component handler recording what the plug-in tells the host.
struct Handler : IComponentHandler, IComponentHandler2 {
  std::mutex m;
  std::vector<std::string> calls;
  std::atomic<int> dirty{0};
  bool offerHandler2 = true;
  tresult queryInterface(const TUID iid, void** obj) override {
    if (sameUid(iid, FUnknown::iid) || sameUid(iid, IComponentHandler::iid)) {
      *obj = static_cast<IComponentHandler*>(this);
      return kResultOk;
    }
    if (offerHandler2 && sameUid(iid, IComponentHandler2::iid)) {
      *obj = static_cast<IComponentHandler2*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 addRef() override { return 1; }
  uint32 release() override { return 1; }
  void log(std::string s) {
    std::lock_guard l(m);
    calls.push_back(std::move(s));
  }
  tresult beginEdit(ParamID id) override { log("begin " + std::to_string(id)); return kResultOk; }
  tresult performEdit(ParamID id, double v) override {
    log("perform " + std::to_string(id) + " " + std::to_string(v));
    return kResultOk;
  }
  tresult endEdit(ParamID id) override { log("end " + std::to_string(id)); return kResultOk; }
  tresult restartComponent(int32 f) override { log("restart " + std::to_string(f)); return kResultOk; }
  tresult setDirty(TBool s) override { if (s) ++dirty; return kResultOk; }
  tresult requestOpenEditor(FIDString) override { return kResultOk; }
  tresult startGroupEdit() override { return kResultOk; }
  tresult finishGroupEdit() override { return kResultOk; }
};

// Host context: IHostApplication, optionally offering a run loop.
struct HostContext : Unowned<IHostApplication> {
  RunLoop* loop = nullptr;
  tresult queryInterface(const TUID iid, void** obj) override {
    if (loop && sameUid(iid, Linux::IRunLoop::iid)) {
      *obj = static_cast<Linux::IRunLoop*>(loop);
      return kResultOk;
    }
    return Unowned<IHostApplication>::queryInterface(iid, obj);
  }
  tresult getName(String128 name) override { toUtf16("test host", name, 128); return kResultOk; }
  tresult createInstance(TUID, TUID, void** obj) override { *obj = nullptr; return kNoInterface; }
};

}  // namespace fakes
