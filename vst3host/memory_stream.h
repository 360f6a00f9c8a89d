// An IBStream over a byte vector, for getState/setState in tests and tools.
// A read past the end succeeds with the bytes there are (none at the end),
// as every host's stream does; only a bad argument fails.
#pragma once

#include <atomic>
#include <vector>

#include "iplug/vst3/base.h"

namespace vst3host {

class MemoryStream : public vst3::IBStream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<unsigned char> bytes) : data_(std::move(bytes)) {}

  const std::vector<unsigned char>& bytes() const { return data_; }
  std::vector<unsigned char>& bytes() { return data_; }
  vst3::int64 position() const { return pos_; }
  // Hands out at most `bytes` per read call, as some hosts' streams do.
  void limitReadSize(vst3::int32 bytes) { maxRead_ = bytes > 0 ? bytes : 1; }
  // Answers a read that gets fewer bytes than asked with kResultFalse, as
  // some hosts' streams do (tests of plug-ins that read results loosely).
  void failShortReads(bool fail) { failShort_ = fail; }

  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 addRef() override { return ++refs_; }
  vst3::uint32 release() override;
  vst3::tresult read(void* buffer, vst3::int32 numBytes, vst3::int32* numBytesRead) override;
  vst3::tresult write(void* buffer, vst3::int32 numBytes, vst3::int32* numBytesWritten) override;
  vst3::tresult seek(vst3::int64 pos, vst3::int32 mode, vst3::int64* result) override;
  vst3::tresult tell(vst3::int64* pos) override;

 private:
  std::vector<unsigned char> data_;
  vst3::int64 pos_ = 0;
  vst3::int32 maxRead_ = 0x7FFFFFFF;
  bool failShort_ = false;
  // Lives on the stack or in an owner; the count only guards misuse.
  std::atomic<vst3::uint32> refs_{1};
};

}  // namespace vst3host
