// IParameterChanges / IParamValueQueue for the input side of process(): the
// host fills them before a block. Storage is fixed at construction so a
// plug-in adding points (output changes) never makes the host allocate.
#pragma once

#include <atomic>
#include <vector>

#include "iplug/vst3/vst3.h"

namespace vst3host {

class ParamValueQueue final : public vst3::IParamValueQueue {
 public:
  static constexpr int kMaxPoints = 64;
  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 addRef() override { return 1; }
  vst3::uint32 release() override { return 1; }
  vst3::ParamID getParameterId() override { return id_; }
  vst3::int32 getPointCount() override { return count_; }
  vst3::tresult getPoint(vst3::int32 index, vst3::int32& sampleOffset, vst3::ParamValue& value) override;
  vst3::tresult addPoint(vst3::int32 sampleOffset, vst3::ParamValue value, vst3::int32& index) override;

  void reset(vst3::ParamID id) { id_ = id; count_ = 0; }

 private:
  struct Point {
    vst3::int32 offset;
    double value;
  };
  vst3::ParamID id_ = 0;
  vst3::int32 count_ = 0;
  Point points_[kMaxPoints]{};
};

class ParameterChanges : public vst3::IParameterChanges {
 public:
  explicit ParameterChanges(int maxParams = 16) : queues_(static_cast<size_t>(maxParams)) {}
  // Host side: one point for `id` at `sampleOffset` (normalised value).
  bool add(vst3::ParamID id, vst3::int32 sampleOffset, double value);
  void clear() { used_ = 0; }

  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 addRef() override { return 1; }
  vst3::uint32 release() override { return 1; }
  vst3::int32 getParameterCount() override { return used_; }
  vst3::IParamValueQueue* getParameterData(vst3::int32 index) override;
  vst3::IParamValueQueue* addParameterData(const vst3::ParamID& id, vst3::int32& index) override;

 private:
  std::vector<ParamValueQueue> queues_;
  vst3::int32 used_ = 0;
};

}  // namespace vst3host
