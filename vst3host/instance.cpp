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
  if (auto f3 = module.factory3()) f3->setHostContext(host.unknown());

  void* obj = nullptr;
  if (f->createInstance(info.cid, IComponent::iid.data(), &obj) != kResultOk || !obj) {
    error = "factory could not create the component";
    return nullptr;
  }
  return init(Ptr<IComponent>::adopt(static_cast<IComponent*>(obj)), f, host, error);
}

std::unique_ptr<Instance> Instance::adopt(FUnknown* object, HostContext& host, std::string& error) {
  auto component = queryInterface<IComponent>(object);
  if (!component) {
    error = "object is no IComponent";
    return nullptr;
  }
  return init(std::move(component), nullptr, host, error);
}

std::unique_ptr<Instance> Instance::init(Ptr<IComponent> component, IPluginFactory* f, HostContext& host,
                                         std::string& error) {
  std::unique_ptr<Instance> inst(new Instance);
  inst->component_ = std::move(component);
  if (inst->component_->initialize(host.unknown()) != kResultOk) {
    error = "component initialize failed";
    inst->component_.reset();
    return nullptr;
  }
  inst->processor_ = queryInterface<IAudioProcessor>(inst->component_.get());
  if (!inst->processor_) {
    error = "component has no IAudioProcessor";
    return nullptr;
  }

  inst->controller_ = queryInterface<IEditController>(inst->component_.get());
  if (inst->controller_) {
    inst->single_ = true;
  } else {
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
      inst->controller_.reset();
      return nullptr;
    }
    inst->controllerInitialized_ = true;
    inst->componentCP_ = queryInterface<IConnectionPoint>(inst->component_.get());
    inst->controllerCP_ = queryInterface<IConnectionPoint>(inst->controller_.get());
    if (inst->componentCP_ && inst->controllerCP_) {
      inst->componentCP_->connect(inst->controllerCP_.get());
      inst->controllerCP_->connect(inst->componentCP_.get());
    }
  }

  // Hosts bring the controller in line with the component's state.
  MemoryStream s;
  if (inst->component_->getState(&s) == kResultOk) {
    s.seek(0, IBStream::kIBSeekSet, nullptr);
    inst->controller_->setComponentState(&s);
  }
  return inst;
}

Instance::~Instance() {
  if (running_) stop();
  if (controller_) controller_->setComponentHandler(nullptr);
  if (componentCP_ && controllerCP_) {
    componentCP_->disconnect(controllerCP_.get());
    controllerCP_->disconnect(componentCP_.get());
  }
  componentCP_.reset();
  controllerCP_.reset();
  if (controllerInitialized_) controller_->terminate();
  controller_.reset();
  if (component_) component_->terminate();
  component_.reset();
  processor_.reset();
}

tresult Instance::setComponentHandler(IComponentHandler* handler) { return controller_->setComponentHandler(handler); }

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

tresult Instance::setBusArrangements(SpeakerArrangement in, SpeakerArrangement out) {
  return processor_->setBusArrangements(&in, 1, &out, 1);
}

tresult Instance::activateMainBuses(bool active) {
  tresult a = component_->activateBus(kAudio, kInput, 0, active);
  tresult b = component_->activateBus(kAudio, kOutput, 0, active);
  return a != kResultOk ? a : b;
}

bool Instance::start() {
  if (component_->setActive(true) != kResultOk) return false;
  // setProcessing may answer kNotImplemented; hosts go on.
  tresult r = processor_->setProcessing(true);
  running_ = true;
  return r == kResultOk || r == kNotImplemented;
}

void Instance::stop() {
  processor_->setProcessing(false);
  component_->setActive(false);
  running_ = false;
}

template <class T>
tresult Instance::processImpl(const T* const* in, int numIn, T* const* out, int numOut, int frames,
                              IParameterChanges* changes) {
  constexpr int kMaxCh = 8;
  if (numIn < 0 || numOut < 0 || numIn > kMaxCh || numOut > kMaxCh) return kInvalidArgument;
  T* inPtrs[kMaxCh] = {};
  T* outPtrs[kMaxCh] = {};
  for (int c = 0; c < numIn; ++c) inPtrs[c] = const_cast<T*>(in[c]);
  for (int c = 0; c < numOut; ++c) outPtrs[c] = out[c];
  AudioBusBuffers inBus{};
  AudioBusBuffers outBus{};
  inBus.numChannels = numIn;
  outBus.numChannels = numOut;
  if constexpr (sizeof(T) == 8) {
    inBus.channelBuffers64 = inPtrs;
    outBus.channelBuffers64 = outPtrs;
  } else {
    inBus.channelBuffers32 = inPtrs;
    outBus.channelBuffers32 = outPtrs;
  }
  context_ = ProcessContext{};
  context_.state = ProcessContext::kPlaying;
  context_.sampleRate = sampleRate_;
  context_.projectTimeSamples = projectTime_;
  context_.continousTimeSamples = projectTime_;

  ProcessData d{};
  d.processMode = processMode_;
  d.symbolicSampleSize = sizeof(T) == 8 ? kSample64 : kSample32;
  d.numSamples = frames;
  d.numInputs = 1;
  d.numOutputs = 1;
  d.inputs = &inBus;
  d.outputs = &outBus;
  d.inputParameterChanges = changes;
  outChanges_.clear();
  d.outputParameterChanges = &outChanges_;
  d.processContext = &context_;
  tresult r = processor_->process(d);
  if (frames > 0) projectTime_ += frames;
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
  if (component_->getState(&s) != kResultOk) return false;
  out = s.bytes();
  return true;
}

tresult Instance::setState(const std::vector<unsigned char>& bytes) {
  MemoryStream s(bytes);
  tresult r = component_->setState(&s);
  MemoryStream c(bytes);
  controller_->setComponentState(&c);
  return r;
}

int Instance::paramCount() const { return controller_->getParameterCount(); }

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

int Instance::paramIndex(const std::string& title) const {
  const int n = paramCount();
  for (int i = 0; i < n; ++i) {
    ParamDesc d;
    if (paramInfo(i, d) && d.title == title) return i;
  }
  return -1;
}

std::string Instance::paramString(ParamID id, double normalized) const {
  String128 s{};
  if (controller_->getParamStringByValue(id, normalized, s) != kResultOk) return {};
  return toUtf8(s, 128);
}

bool Instance::paramFromString(ParamID id, const std::string& text, double& normalized) const {
  String128 s{};
  toUtf16(text, s, 128);
  return controller_->getParamValueByString(id, s, normalized) == kResultOk;
}

bool Instance::setChannelContext(IAttributeList* list) {
  auto l = queryInterface<IInfoListener>(controller_.get());
  return l && l->setChannelContextInfos(list) == kResultOk;
}

}  // namespace vst3host
