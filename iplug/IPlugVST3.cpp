#include "IPlugVST3.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "detail/binding.h"
#include "detail/idle_driver.h"
#include "detail/process_core.h"

namespace iplug {

using namespace vst3;

IPlugVST3::IPlugVST3(const InstanceInfo& info, const Config& config)
    : config_(config), factoryContext_(Ptr<FUnknown>::adopt(info.hostContext)) {
  int n = config.nParams > 0 ? config.nParams : 0;
  params_.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) params_.push_back(std::make_unique<IParam>());
  editorWidth_.store(config.plugWidth);
  editorHeight_.store(config.plugHeight);
  core_ = std::make_unique<detail::ProcessCore>(*this);
  binding_ = std::make_unique<detail::Binding>(*this);
}

IPlugVST3::~IPlugVST3() { StopIdleTimer(); }

// ---- default hooks ------------------------------------------------------------

void* IPlugVST3::OpenWindow(void*) { return nullptr; }
void IPlugVST3::CloseWindow() {}
void IPlugVST3::OnEditorTimer() {}
void IPlugVST3::OnEditorFdReady() {}
int IPlugVST3::GetEditorFd() const { return -1; }
bool IPlugVST3::OnKeyDown(char16_t, int, int) { return false; }
bool IPlugVST3::OnKeyUp(char16_t, int, int) { return false; }
bool IPlugVST3::ConstrainEditorResize(int&, int&) const { return true; }
bool IPlugVST3::SerializeState(IByteChunk& chunk) const { return SerializeParams(chunk); }
int IPlugVST3::UnserializeState(const IByteChunk& chunk, int startPos) { return UnserializeParams(chunk, startPos); }
void IPlugVST3::OnIdle() {}
void IPlugVST3::OnReset() {}
void IPlugVST3::OnRestoreState() {}
FUnknown* IPlugVST3::QueryExtension(const TUID) { return nullptr; }

void IPlugVST3::ProcessBlock(double** inputs, double** outputs, int nFrames) {
  PassThrough(inputs, outputs, nFrames, IsChannelConnected(kInput, 1), IsChannelConnected(kOutput, 1));
}

void IPlugVST3::PassThrough(double** inputs, double** outputs, int nFrames, bool in2, bool out2) {
  if (nFrames <= 0) return;
  auto bytes = sizeof(double) * static_cast<std::size_t>(nFrames);
  if (outputs[0] != inputs[0]) std::memmove(outputs[0], inputs[0], bytes);
  if (out2) {
    const double* src = in2 ? inputs[1] : inputs[0];
    if (outputs[1] != src) std::memmove(outputs[1], src, bytes);
  }
}

// ---- parameters ---------------------------------------------------------------

bool IPlugVST3::SerializeParams(IByteChunk& chunk) const {
  for (const auto& p : params_) {
    double v = p->Value();
    if (chunk.Put(&v) == 0) return false;
  }
  return true;
}

int IPlugVST3::UnserializeParams(const IByteChunk& chunk, int startPos) {
  int pos = startPos;
  for (int i = 0; i < NParams(); ++i) {
    double v = 0.0;
    pos = chunk.Get(&v, pos);
    if (pos < 0) return -1;
    if (std::isfinite(v)) params_[i]->Set(v);
  }
  return pos;
}

tresult IPlugVST3::setParamNormalized(ParamID id, double value) {
  if (std::isnan(value)) return kInvalidArgument;
  value = value < 0.0 ? 0.0 : value > 1.0 ? 1.0 : value;
  if (id == kBypassParamId) {
    bypassParam_.store(value, std::memory_order_relaxed);
    return kResultOk;
  }
  IParam* p = GetParamById(id);
  if (!p) return kInvalidArgument;
  p->SetNormalized(value);
  return kResultOk;
}

double IPlugVST3::getParamNormalized(ParamID id) const {
  if (id == kBypassParamId) return bypassParam_.load(std::memory_order_relaxed);
  const IParam* p = GetParamById(id);
  return p ? p->GetNormalized() : 0.0;
}

bool IPlugVST3::IsChannelConnected(ERoute dir, int chIdx) const {
  if ((dir != kInput && dir != kOutput) || chIdx < 0 || chIdx > 1) return false;
  return connected_[dir][chIdx].load(std::memory_order_relaxed);
}

// ---- UI lock and host informing -------------------------------------------------

IPlugVST3::UILock::UILock(const IPlugVST3& plug) : plug_(&plug) {
  plug.uiMutex_.lock();
  if (plug.uiDepth_++ == 0) plug.uiOwner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

void IPlugVST3::UILock::unlock() {
  if (!plug_) return;
  const IPlugVST3& plug = *std::exchange(plug_, nullptr);
  const bool outermost = --plug.uiDepth_ == 0;
  if (outermost) plug.uiOwner_.store(std::thread::id(), std::memory_order_relaxed);
  plug.uiMutex_.unlock();
  if (outermost && deliver_) plug.hostCalls_.deliver();
}

void IPlugVST3::deliverUnlessLocked() const {
  if (!HoldsUILock()) hostCalls_.deliver();
}

void IPlugVST3::BeginInformHostOfParamChange(int idx) {
  if (!GetParam(idx)) return;
  hostCalls_.post(detail::HostCalls::kBeginEdit, static_cast<ParamID>(idx));
  deliverUnlessLocked();
}

void IPlugVST3::InformHostOfParamChange(int idx, double normalized) {
  if (!GetParam(idx)) return;
  hostCalls_.post(detail::HostCalls::kPerformEdit, static_cast<ParamID>(idx), normalized);
  deliverUnlessLocked();
}

void IPlugVST3::EndInformHostOfParamChange(int idx) {
  if (!GetParam(idx)) return;
  hostCalls_.post(detail::HostCalls::kEndEdit, static_cast<ParamID>(idx));
  deliverUnlessLocked();
}

void IPlugVST3::InformHostOfStateChange() {
  hostCalls_.post(detail::HostCalls::kSetDirty);
  deliverUnlessLocked();
}

void IPlugVST3::SendParameterValueFromUI(int idx, double normalized) {
  IParam* p = GetParam(idx);
  if (!p) return;
  p->SetNormalized(normalized);
  InformHostOfParamChange(idx, p->GetNormalized());
}

Ptr<FUnknown> IPlugVST3::GetHostContext() const {
  // A counted reference, taken under the lock: terminate() may drop the
  // instance's own one on another thread once the lock is released.
  auto ui = LockUI();
  return Ptr<FUnknown>::share(initContext_ ? initContext_.get() : factoryContext_.get());
}

// ---- state --------------------------------------------------------------------

namespace {
// Far above any state a plug-in on this framework writes; a stream that goes
// on past it is refused instead of read until memory runs out.
constexpr int kMaxStateBytes = 16 << 20;

bool writeAll(IBStream* s, const void* data, int size) {
  auto* p = static_cast<const char*>(data);
  while (size > 0) {
    int32 wrote = 0;
    if (s->write(const_cast<char*>(p), size, &wrote) != kResultOk || wrote <= 0) return false;
    p += wrote;
    size -= wrote;
  }
  return true;
}
}  // namespace

tresult IPlugVST3::getComponentState(IBStream* state) {
  IByteChunk chunk;
  {
    auto ui = LockUI();
    if (!SerializeState(chunk)) return kResultFalse;  // nothing written
  }
  int32 bypass = GetBypassed() ? 1 : 0;
  if (chunk.Put(&bypass) == 0) return kOutOfMemory;
  // The host's stream is written with no lock of ours held.
  return writeAll(state, chunk.GetData(), chunk.Size()) ? kResultOk : kResultFalse;
}

tresult IPlugVST3::setState(IBStream* state) {
  if (!state) return kInvalidArgument;
  // The host's stream is read with no lock of ours held.
  IByteChunk chunk;
  char buf[4096];
  for (;;) {
    int32 got = 0;
    tresult r = state->read(buf, static_cast<int32>(sizeof buf), &got);
    if (got > 0 && chunk.Size() > kMaxStateBytes - got) return kResultFalse;  // not a state of ours
    if (got > 0 && chunk.PutBytes(buf, got) == 0) return kOutOfMemory;
    // Streams differ on what a short read returns: read until one gives nothing.
    if (got <= 0 || r == kInvalidArgument) break;
  }
  auto ui = LockUI();
  int pos = UnserializeState(chunk, 0);
  if (pos < 0) return kResultFalse;
  // The bypass word follows the chunk. It is read from the bytes already taken
  // from the stream (positions count from where the state began).
  int32 bypass = 0;
  if (chunk.Get(&bypass, pos) > 0) {
    SetBypassed(bypass != 0);
    bypassParam_.store(bypass != 0 ? 1.0 : 0.0, std::memory_order_relaxed);
    OnRestoreState();
  }
  return kResultOk;
}

// ---- channel context ----------------------------------------------------------

namespace {
std::string readString(IAttributeList* list, const char* key, const char* lengthKey) {
  // The length only ever makes room for a longer text: hosts fill a
  // String128 whatever length they announce, and Ardour 7.3 announces the
  // uid's length as the name's.
  int64 length = 0;
  std::size_t units = 128;
  if (lengthKey && list->getInt(lengthKey, length) == kResultOk && length >= 128)
    units = static_cast<std::size_t>(length < 4096 ? length : 4096) + 1;
  std::u16string buf(units, u'\0');
  if (list->getString(key, buf.data(), static_cast<uint32>(units * sizeof(char16))) != kResultOk) return {};
  buf[units - 1] = 0;
  return toUtf8(buf.data(), units);
}
}  // namespace

tresult IPlugVST3::setChannelContextInfos(IAttributeList* list) {
  if (!list) return kInvalidArgument;
  namespace cc = vst3::ChannelContext;
  // The name is what this call says, even empty; the instance decides whether
  // an empty name replaces the one it keeps. The other attributes (uid,
  // index, colour...) are of no use to the instance and are not read.
  std::string name = readString(list, cc::kChannelNameKey, cc::kChannelNameLengthKey);
  std::lock_guard lock(contextMutex_);
  trackName_.swap(name);
  return kResultOk;
}

std::string IPlugVST3::GetTrackName() const {
  std::lock_guard lock(contextMutex_);
  return trackName_;
}

// ---- editor size and idle -------------------------------------------------------

void IPlugVST3::SetEditorSize(int w, int h) {
  editorWidth_.store(w, std::memory_order_relaxed);
  editorHeight_.store(h, std::memory_order_relaxed);
}

bool IPlugVST3::EditorResizeFromUI(int w, int h) {
  if (w <= 0 || h <= 0) return false;
  const bool changed = w != GetEditorWidth() || h != GetEditorHeight();
  SetEditorSize(w, h);
  if (changed && hostCalls_.hasView()) {
    const double s = GetEditorScale();
    hostCalls_.postResize(static_cast<int32>(std::lround(w * s)), static_cast<int32>(std::lround(h * s)));
    deliverUnlessLocked();
  }
  return true;
}

void IPlugVST3::StopIdleTimer() { detail::IdleDriver::instance().remove(this); }

detail::HostCalls::Batch IPlugVST3::idleTick(bool editorToo) {
  // Waits for a state call or the editor in progress; the drivers hold no lock
  // of their own here, so nothing that holds this lock can be waiting for us.
  {
    auto ui = LockUI();
    ui.keepHostCalls();
    OnIdle();
    if (editorToo && viewAttached_.load()) OnEditorTimer();
  }
  return hostCalls_.take();
}

}  // namespace iplug
