/*
 * Drives one plug-in through its life: creation, set-up, audio blocks, state and teardown. The
 * component, its processor interface and its controller are held together, whether the controller
 * is a separate object or the component itself. Bus layouts are cached after creation and after
 * each offer, and the block processing builds its buffers from that cache. Parameter values cross
 * between threads through two mailboxes: edits are merged into the next block's input changes, and
 * processor outputs wait until they are delivered to the controller. Set-up and bus offers come
 * before starting, and teardown undoes the steps in reverse.
 */
#include "instance.h"

#include "memory_stream.h"

namespace vst3host {

using namespace vst3;

std::unique_ptr<Instance> Instance::create(Module& module, HostContext& host, std::string& error, int classIndex) {
  IPluginFactory* f = module.factory();
  if (!f) {
    error = "module has no factory";
    return nullptr;
  }
  if (classIndex < 0) classIndex = module.findClass(kVstAudioEffectClass);
  PClassInfo info{};
  if (classIndex < 0 || f->getClassInfo(classIndex, &info) != kResultOk) {
    error = "module has no audio effect class";
    return nullptr;
  }
  // The factory gets the host context before it creates anything, so the plug-in can use it from
  // construction on.
  if (auto f3 = module.factory3()) f3->setHostContext(host.unknown());

  void* obj = nullptr;
  if (f->createInstance(info.cid, IComponent::iid.data(), &obj) != kResultOk || !obj) {
    error = "factory could not create the component";
    return nullptr;
  }
  // createInstance hands over a reference that already belongs to the caller, so adopting it must
  // not add another.
  return init(Ptr<IComponent>::adopt(static_cast<IComponent*>(obj)), f, host, error);
}

std::unique_ptr<Instance> Instance::adopt(FUnknown* object, HostContext& host, std::string& error) {
  auto component = queryInterface<IComponent>(object);
  if (!component) {
    error = "object is no IComponent";
    return nullptr;
  }
  // Without a factory, init() cannot create a separate controller, so the object has to offer
  // IEditController itself.
  return init(std::move(component), nullptr, host, error);
}

// Each failure return destroys the half-built instance, and the destructor releases whatever was
// acquired. Members are therefore filled in only as the steps succeed, or reset when their
// initialize fails.
std::unique_ptr<Instance> Instance::init(Ptr<IComponent> component, IPluginFactory* f, HostContext& host,
                                         std::string& error) {
  std::unique_ptr<Instance> inst(new Instance);
  inst->component_ = std::move(component);
  if (inst->component_->initialize(host.unknown()) != kResultOk) {
    error = "component initialize failed";
    // Dropped here so that the destructor does not call terminate on a component that never
    // initialised.
    inst->component_.reset();
    return nullptr;
  }
  inst->processor_ = queryInterface<IAudioProcessor>(inst->component_.get());
  if (!inst->processor_) {
    error = "component has no IAudioProcessor";
    return nullptr;
  }

  // If the component is its own controller, controllerInitialized_ stays false. The object is then
  // initialised once and terminated once, through the component.
  inst->controller_ = queryInterface<IEditController>(inst->component_.get());
  if (!inst->controller_) {
    TUID ccid{};
    void* obj = nullptr;
    if (!f || inst->component_->getControllerClassId(ccid) != kResultOk ||
        f->createInstance(ccid, IEditController::iid.data(), &obj) != kResultOk || !obj) {
      error = "no edit controller";
      return nullptr;
    }
    inst->controller_ = Ptr<IEditController>::adopt(static_cast<IEditController*>(obj));
    if (inst->controller_->initialize(host.unknown()) != kResultOk) {
      error = "controller initialize failed";
      // Cleared for the same reason as the component above: the destructor would otherwise set a
      // handler on a controller that failed to initialise.
      inst->controller_.reset();
      return nullptr;
    }
    inst->controllerInitialized_ = true;
    inst->componentCP_ = queryInterface<IConnectionPoint>(inst->component_.get());
    inst->controllerCP_ = queryInterface<IConnectionPoint>(inst->controller_.get());
    // Messages pass between the two halves only if both have a connection point, and each must be
    // told about the other.
    if (inst->componentCP_ && inst->controllerCP_) {
      inst->componentCP_->connect(inst->controllerCP_.get());
      inst->controllerCP_->connect(inst->componentCP_.get());
    }
  }

  // Hosts bring the controller in line with the component's state.
  MemoryStream s;
  if (inst->component_->getState(&s) == kResultOk) {
    // Writing the state left the stream position at its end; the controller has to read from the
    // beginning.
    s.seek(0, IBStream::kIBSeekSet, nullptr);
    inst->controller_->setComponentState(&s);
  }
  // This needs the processor and the next call needs the controller, so both come last.
  inst->readArrangements();
  inst->prepareParameters();
  return inst;
}

// Sizes the bus buffers to match the layouts, so processImpl can index both by the same bus
// number. It replaces vectors that processImpl reads, so it must not run during a block.
void Instance::readArrangements() {
  for (BusDirection dir : {kInput, kOutput}) {
    const int32 n = component_->getBusCount(kAudio, dir);
    arrangements_[dir].assign(static_cast<size_t>(n > 0 ? n : 0), SpeakerArr::kEmpty);
    buses_[dir].assign(arrangements_[dir].size(), AudioBusBuffers{});
    for (int32 b = 0; b < n; ++b) {
      SpeakerArrangement a = SpeakerArr::kEmpty;
      if (processor_->getBusArrangement(dir, b, a) != kResultOk) {
        // No answer: the bus's channel count, speakers 0..n-1.
        BusInfo info{};
        a = SpeakerArr::kEmpty;
        // Six channels give (1 << 6) - 1 = 0x3f. From 64 up all bits are set directly, because
        // shifting a 64-bit value by its full width is undefined. Without bus info or channels the
        // bus stays empty.
        if (component_->getBusInfo(kAudio, dir, b, info) == kResultOk && info.channelCount > 0)
          a = info.channelCount >= 64 ? ~SpeakerArrangement{0} : (SpeakerArrangement{1} << info.channelCount) - 1;
      }
      arrangements_[dir][static_cast<size_t>(b)] = a;
    }
  }
}

// The parameter list is read once, at creation, and both mailboxes are built from those ids. With
// 40 parameters the change lists get room for 56.
void Instance::prepareParameters() {
  std::vector<ParamID> ids;
  const int n = paramCount();
  for (int i = 0; i < n; ++i) {
    ParameterInfo pi{};
    if (controller_->getParameterInfo(i, pi) == kResultOk) ids.push_back(pi.id);
  }
  // Room for a point of every parameter, and for a caller's own changes.
  const int room = static_cast<int>(ids.size()) + 16;
  inChanges_ = ParameterChanges(room);
  outChanges_ = ParameterChanges(room);
  edits_ = std::make_unique<ParamMailbox>(ids);
  outputs_ = std::make_unique<ParamMailbox>(std::move(ids));
}

// Copes with any stage init() reached, hence the null checks. Processing stops first, then the
// handler and the connections go while both halves are still alive, and only then is anything
// terminated.
Instance::~Instance() {
  if (running_) stop();
  if (controller_) controller_->setComponentHandler(nullptr);
  if (componentCP_ && controllerCP_) {
    componentCP_->disconnect(controllerCP_.get());
    controllerCP_->disconnect(componentCP_.get());
  }
  componentCP_.reset();
  controllerCP_.reset();
  // Only a controller created separately is terminated here; a combined one ends with the
  // component below.
  if (controllerInitialized_) controller_->terminate();
  controller_.reset();
  // The reverse order of acquisition: the processor interface was taken from
  // the initialised component, so it goes before the component's terminate
  // and last reference (a plug-in whose processor is an object of its own
  // may otherwise outlive its component, or warn that it does).
  processor_.reset();
  if (component_) component_->terminate();
  component_.reset();
}

tresult Instance::setComponentHandler(IComponentHandler* handler) { return controller_->setComponentHandler(handler); }

// The settings are stored only once the plug-in accepts them, so a refused call leaves the earlier
// ones in force. process() compares its sample type with the stored one. VST3 expects this call
// while the component is inactive.
tresult Instance::setupProcessing(double sampleRate, int maxBlock, bool float64, int32 processMode) {
  const int32 size = float64 ? kSample64 : kSample32;
  if (processor_->canProcessSampleSize(size) != kResultOk) return kResultFalse;
  ProcessSetup setup{processMode, size, maxBlock, sampleRate};
  tresult r = processor_->setupProcessing(setup);
  if (r == kResultOk) {
    float64_ = float64;
    maxBlock_ = maxBlock;
    sampleRate_ = sampleRate;
    processMode_ = processMode;
  }
  return r;
}

// An index outside the cached buses gives the empty arrangement, which is how channels() comes to
// report 0 when there is no main bus.
SpeakerArrangement Instance::arrangement(BusDirection dir, int bus) const {
  const auto& a = arrangements_[dir];
  return bus >= 0 && static_cast<size_t>(bus) < a.size() ? a[static_cast<size_t>(bus)] : SpeakerArr::kEmpty;
}

int Instance::channels(BusDirection dir) const { return SpeakerArr::channelCount(arrangement(dir, 0)); }

tresult Instance::setBusArrangements(SpeakerArrangement in, SpeakerArrangement out) {
  // One entry per bus: a plug-in reads as many as it has buses.
  std::vector<SpeakerArrangement> ins = arrangements_[kInput], outs = arrangements_[kOutput];
  if (!ins.empty()) ins[0] = in;
  if (!outs.empty()) outs[0] = out;
  const tresult r = processor_->setBusArrangements(ins.empty() ? nullptr : ins.data(), static_cast<int32>(ins.size()),
                                                   outs.empty() ? nullptr : outs.data(),
                                                   static_cast<int32>(outs.size()));
  readArrangements();
  return r;
}

tresult Instance::activateMainBuses(bool active) {
  // Both directions are tried even if the first fails; the input's error is the one returned if
  // both do.
  tresult a = component_->activateBus(kAudio, kInput, 0, active);
  tresult b = component_->activateBus(kAudio, kOutput, 0, active);
  return a != kResultOk ? a : b;
}

bool Instance::start() {
  // A refusal here leaves running_ false, as there is nothing to undo.
  if (component_->setActive(true) != kResultOk) return false;
  // setProcessing may answer kNotImplemented; hosts go on.
  tresult r = processor_->setProcessing(true);
  // Set before the answer is judged. The component is active by now, so even when this returns
  // false, stop() or the destructor must still deactivate it.
  running_ = true;
  return r == kResultOk || r == kNotImplemented;
}

// Undoes start() in reverse: processing ends before the component is deactivated.
void Instance::stop() {
  processor_->setProcessing(false);
  component_->setActive(false);
  running_ = false;
}

bool Instance::queueEdit(ParamID id, double normalized) { return edits_ && edits_->post(id, normalized); }

int Instance::deliverOutputChanges() {
  int n = 0;
  // The callback runs once for each value taken, on the calling thread, which is why this belongs
  // on the UI thread.
  if (outputs_) outputs_->take([&](ParamID id, double v) {
      controller_->setParamNormalized(id, v);
      ++n;
    });
  return n;
}

// With no edits waiting, the caller's list, possibly null, is passed through untouched. The first
// edit triggers the copy into inChanges_. If the caller has 0.2 at offset 0 and 0.8 at offset 64,
// an edit of 0.5 to that parameter leaves 0.5 at 0 and 0.8 at 64.
IParameterChanges* Instance::withQueuedEdits(IParameterChanges* changes) {
  bool any = false;
  edits_->take([&](ParamID id, double v) {
    if (!any) {
      inChanges_.clear();
      // The caller's own points first; an edit at the block's start replaces
      // a point of the same parameter there.
      const int32 n = changes ? changes->getParameterCount() : 0;
      for (int32 i = 0; i < n; ++i) {
        IParamValueQueue* q = changes->getParameterData(i);
        const int32 points = q ? q->getPointCount() : 0;
        for (int32 k = 0; k < points; ++k) {
          int32 offset = 0;
          ParamValue value = 0;
          if (q->getPoint(k, offset, value) == kResultOk) inChanges_.add(q->getParameterId(), offset, value);
        }
      }
      any = true;
    }
    inChanges_.add(id, 0, v);
  });
  return any ? &inChanges_ : changes;
}

template <class T>
tresult Instance::processImpl(const T* const* in, int numIn, T* const* out, int numOut, int frames,
                              IParameterChanges* changes) {
  constexpr int kMaxCh = 8;
  // Checked before anything is taken from the mailbox, so a rejected call leaves the queued edits
  // for the next one.
  if (numIn < 0 || numOut < 0 || numIn > kMaxCh || numOut > kMaxCh) return kInvalidArgument;
  T* inPtrs[kMaxCh] = {};
  T* outPtrs[kMaxCh] = {};
  // The VST3 buffer struct has one non-const pointer type for inputs and outputs, so const is cast
  // away; the plug-in is expected only to read these.
  for (int c = 0; c < numIn; ++c) inPtrs[c] = const_cast<T*>(in[c]);
  for (int c = 0; c < numOut; ++c) outPtrs[c] = out[c];
  T** nulls;
  // The 32-bit and 64-bit pointers share a union in AudioBusBuffers, so the choice here and below
  // must agree with symbolicSampleSize.
  if constexpr (sizeof(T) == 8) nulls = nulls64_.data();
  else nulls = nulls32_.data();
  for (BusDirection dir : {kInput, kOutput}) {
    for (size_t b = 0; b < buses_[dir].size(); ++b) {
      AudioBusBuffers& bus = buses_[dir][b];
      // Rebuilt for every block, which also clears the silence flags a plug-in may have left from
      // the last one.
      bus = AudioBusBuffers{};
      T** chans = nulls;
      if (b == 0) {
        bus.numChannels = dir == kInput ? numIn : numOut;
        chans = dir == kInput ? inPtrs : outPtrs;
      } else {
        // The bus keeps its real channel count, but each of its channel pointers is null.
        bus.numChannels = SpeakerArr::channelCount(arrangements_[dir][b]);
      }
      if constexpr (sizeof(T) == 8) bus.channelBuffers64 = chans;
      else bus.channelBuffers32 = chans;
    }
  }
  context_ = ProcessContext{};
  context_.state = ProcessContext::kPlaying;
  context_.sampleRate = sampleRate_;
  // Counts the frames processed since the instance was made; stopping and starting again does not
  // reset it.
  context_.projectTimeSamples = projectTime_;
  context_.continousTimeSamples = projectTime_;

  ProcessData d{};
  d.processMode = processMode_;
  d.symbolicSampleSize = sizeof(T) == 8 ? kSample64 : kSample32;
  d.numSamples = frames;
  d.numInputs = static_cast<int32>(buses_[kInput].size());
  d.numOutputs = static_cast<int32>(buses_[kOutput].size());
  d.inputs = buses_[kInput].empty() ? nullptr : buses_[kInput].data();
  d.outputs = buses_[kOutput].empty() ? nullptr : buses_[kOutput].data();
  d.inputParameterChanges = withQueuedEdits(changes);
  // Emptied before the call, so that afterwards it holds this block's values only. They stay
  // readable through outputChanges() until the next block.
  outChanges_.clear();
  d.outputParameterChanges = &outChanges_;
  d.processContext = &context_;
  tresult r = processor_->process(d);
  // A block of zero frames, which VST3 allows for passing parameters alone, does not move the
  // position.
  if (frames > 0) projectTime_ += frames;
  // The last value of each output queue goes to the controller on the UI
  // thread (deliverOutputChanges).
  const int32 n = outChanges_.getParameterCount();
  for (int32 i = 0; i < n; ++i) {
    IParamValueQueue* q = outChanges_.getParameterData(i);
    int32 offset = 0;
    ParamValue value = 0;
    const int32 points = q ? q->getPointCount() : 0;
    // With points at offsets 0, 32 and 100, only the one at index 2 is posted, since the
    // controller needs just the final value.
    if (points > 0 && q->getPoint(points - 1, offset, value) == kResultOk) outputs_->post(q->getParameterId(), value);
  }
  return r;
}

tresult Instance::process(const float* const* in, int numIn, float* const* out, int numOut, int frames,
                          IParameterChanges* changes) {
  if (float64_) return kInvalidArgument;
  return processImpl(in, numIn, out, numOut, frames, changes);
}

tresult Instance::process(const double* const* in, int numIn, double* const* out, int numOut, int frames,
                          IParameterChanges* changes) {
  if (!float64_) return kInvalidArgument;
  return processImpl(in, numIn, out, numOut, frames, changes);
}

bool Instance::getState(std::vector<unsigned char>& out) {
  MemoryStream s;
  // On failure the caller's buffer keeps its earlier contents.
  if (component_->getState(&s) != kResultOk) return false;
  out = s.bytes();
  return true;
}

tresult Instance::setState(const std::vector<unsigned char>& bytes) {
  MemoryStream s(bytes);
  tresult r = component_->setState(&s);
  // A second stream, because the component's reading has moved the position of the first.
  MemoryStream c(bytes);
  controller_->setComponentState(&c);
  return r;
}

int Instance::paramCount() const { return controller_->getParameterCount(); }

// The plain range comes from converting the normalized ends 0 and 1, so minPlain exceeds maxPlain
// if the controller maps them in falling order. On failure out is left unchanged.
bool Instance::paramInfo(int index, ParamDesc& out) const {
  ParameterInfo pi{};
  if (controller_->getParameterInfo(index, pi) != kResultOk) return false;
  out.id = pi.id;
  out.title = toUtf8(pi.title, 128);
  out.shortTitle = toUtf8(pi.shortTitle, 128);
  out.units = toUtf8(pi.units, 128);
  out.stepCount = pi.stepCount;
  out.defaultNormalized = pi.defaultNormalizedValue;
  out.flags = pi.flags;
  out.minPlain = controller_->normalizedParamToPlain(pi.id, 0.0);
  out.maxPlain = controller_->normalizedParamToPlain(pi.id, 1.0);
  out.defaultPlain = controller_->normalizedParamToPlain(pi.id, pi.defaultNormalizedValue);
  return true;
}

// Compares whole titles exactly, and the lowest index wins when several parameters share one.
// Parameters whose info cannot be read are passed over.
int Instance::paramIndex(const std::string& title) const {
  const int n = paramCount();
  for (int i = 0; i < n; ++i) {
    ParamDesc d;
    if (paramInfo(i, d) && d.title == title) return i;
  }
  return -1;
}

// An empty result can mean either that the controller refused or that its text is empty.
std::string Instance::paramString(ParamID id, double normalized) const {
  String128 s{};
  if (controller_->getParamStringByValue(id, normalized, s) != kResultOk) return {};
  return toUtf8(s, 128);
}

// The text goes through a fixed 128-unit UTF-16 buffer, the size of VST3's String128.
bool Instance::paramFromString(ParamID id, const std::string& text, double& normalized) const {
  String128 s{};
  toUtf16(text, s, 128);
  return controller_->getParamValueByString(id, s, normalized) == kResultOk;
}

bool Instance::setChannelContext(IAttributeList* list) {
  // The interface is asked for on each call, and the reference is released on return.
  auto l = queryInterface<IInfoListener>(controller_.get());
  return l && l->setChannelContextInfos(list) == kResultOk;
}

}  // namespace vst3host
