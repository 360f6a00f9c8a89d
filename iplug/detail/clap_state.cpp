// The CLAP saved state: exactly the bytes of the VST 3 component state, so a
// state either format saved loads in the other. The instance's own state
// calls read and write through small streams over the host's.
#include <algorithm>
#include <cstring>
#include <vector>

#include "iplug/IPlugVST3.h"
#include "iplug/detail/clap_plugin.h"

namespace iplug::detail {

using namespace vst3;

const clap::PluginState ClapPlugin::kState = {&ClapPlugin::stateSave, &ClapPlugin::stateLoad};

namespace {

// Far above any state a plug-in on this framework writes; a host stream that
// goes on past it is not one of ours.
constexpr std::size_t kMaxStateBytes = 16u << 20;

// A stream object the instance's state calls use; never shared, so its
// reference count is not used.
class StreamBase : public IBStream {
 public:
  tresult queryInterface(const TUID, void** obj) override {
    if (obj) *obj = nullptr;
    return kNoInterface;
  }
  uint32 addRef() override { return 1; }
  uint32 release() override { return 1; }
  tresult seek(int64, int32, int64*) override { return kNotImplemented; }
  tresult tell(int64*) override { return kNotImplemented; }
};

class HostOut final : public StreamBase {
 public:
  explicit HostOut(const clap::OStream* s) : s_(s) {}
  tresult read(void*, int32, int32* got) override {
    if (got) *got = 0;
    return kNotImplemented;
  }
  tresult write(void* buffer, int32 size, int32* wrote) override {
    if (wrote) *wrote = 0;
    if (!buffer || size < 0) return kInvalidArgument;
    const std::int64_t n = s_->write(s_, buffer, static_cast<std::uint64_t>(size));
    if (n < 0 || n > size) return kResultFalse;
    if (wrote) *wrote = static_cast<int32>(n);
    return kResultOk;
  }

 private:
  const clap::OStream* s_;
};

class BytesIn final : public StreamBase {
 public:
  explicit BytesIn(const std::vector<char>& b) : b_(b) {}
  tresult read(void* buffer, int32 size, int32* got) override {
    if (got) *got = 0;
    if (!buffer || size < 0) return kInvalidArgument;
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(size), b_.size() - pos_);
    std::memcpy(buffer, b_.data() + pos_, n);
    pos_ += n;
    if (got) *got = static_cast<int32>(n);
    return kResultOk;
  }
  tresult write(void*, int32, int32* wrote) override {
    if (wrote) *wrote = 0;
    return kNotImplemented;
  }

 private:
  const std::vector<char>& b_;
  std::size_t pos_ = 0;
};

}  // namespace

bool ClapPlugin::stateSave(const clap::Plugin* p, const clap::OStream* stream) {
  if (!stream || !stream->write) return false;
  HostOut out(stream);
  return of(p).plug_.getComponentState(&out) == kResultOk;
}

bool ClapPlugin::stateLoad(const clap::Plugin* p, const clap::IStream* stream) {
  ClapPlugin& s = of(p);
  if (!stream || !stream->read) return false;
  // The whole state first: a stream that fails half-way restores nothing.
  std::vector<char> bytes;
  char buf[4096];
  for (;;) {
    const std::int64_t n = stream->read(stream, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0 || n > static_cast<std::int64_t>(sizeof buf) || bytes.size() + static_cast<std::size_t>(n) > kMaxStateBytes) {
      if (s.bridge_) s.bridge_->log(clap::kLogError, "the saved state could not be read");
      return false;
    }
    bytes.insert(bytes.end(), buf, buf + n);
  }
  BytesIn in(bytes);
  if (s.plug_.setState(&in) != kResultOk) {
    if (s.bridge_) s.bridge_->log(clap::kLogError, "the saved state is not one this plug-in wrote");
    return false;
  }
  // The values the host shows come from the restored state.
  if (s.ext_.params && s.ext_.params->rescan) s.ext_.params->rescan(s.ext_.host, clap::kParamRescanValues);
  return true;
}

}  // namespace iplug::detail
