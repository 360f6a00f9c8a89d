// A small CLAP host of the tests' own: it loads a .clap (or takes a factory
// linked in), offers the host extensions a test chooses, records every call
// the plug-in makes into it, and drives one plug-in instance: process blocks
// with parameter events in and the plug-in's events out, state through byte
// streams that take or give a few bytes at a time.
#pragma once

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "harness_segment.h"
#include "iplug/clap/clap.h"
#include "iplug/clap/layout_checks.h"

namespace claptest {

// A module loaded as a host loads it: dlopen, clap_entry, init, the factory.
// It stays loaded for the rest of the process (its threads may outlive a
// test).
struct Module {
  const clap::PluginEntry* entry = nullptr;
  const clap::PluginFactory* factory = nullptr;

  static std::unique_ptr<Module> load(const std::string& path, std::string& error) {
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      error = ::dlerror();
      return nullptr;
    }
    auto m = std::make_unique<Module>();
    m->entry = static_cast<const clap::PluginEntry*>(::dlsym(handle, "clap_entry"));
    if (!m->entry || !clap::versionCompatible(m->entry->clapVersion) || !m->entry->init(path.c_str())) {
      error = "no usable clap_entry in " + path;
      return nullptr;
    }
    m->factory = static_cast<const clap::PluginFactory*>(m->entry->getFactory(clap::kPluginFactoryId));
    if (!m->factory) error = "no plug-in factory in " + path;
    return m->factory ? std::move(m) : nullptr;
  }
};

// The host extensions a test's host offers.
struct Offer {
  bool params = true, state = true, gui = true, timers = true, fds = true, threadCheck = true, log = true,
       trackInfo = false, audioPorts = true;
};

// The host side: which extensions it offers, and what the plug-in did.
class Host {
 public:
  using Offer = claptest::Offer;
  static Offer nothing() { return Offer{false, false, false, false, false, false, false, false, false}; }

  explicit Host(Offer offer = {}) : offer_(offer), main_(std::this_thread::get_id()) {
    host_.clapVersion = clap::kVersion;
    host_.hostData = this;
    host_.name = "claptest";
    host_.vendor = "LevelsInLine tests";
    host_.url = "";
    host_.version = "1.0";
    host_.getExtension = &Host::getExtension;
    host_.requestRestart = [](const clap::Host* h) { self(h).restartRequested(); };
    host_.requestProcess = [](const clap::Host* h) { ++self(h).processRequests; };
    host_.requestCallback = [](const clap::Host* h) { ++self(h).callbackRequests; };
  }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  const clap::Host* get() const { return &host_; }

  // What the plug-in called (any thread).
  std::atomic<int> flushRequests{0}, dirtyMarks{0}, dirtyMarksOffMain{0}, callbackRequests{0}, processRequests{0},
      restartRequests{0}, valueRescans{0}, portRescans{0}, resizeRequests{0}, offMainCalls{0};
  // A synchronous host's restart, run inside request_restart (set by a test).
  std::function<void()> onRestart;
  // The track the host reports, when it offers track-info.
  std::string trackName;
  int trackChannels = 0;

  std::vector<std::string> messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  // Registered timers (id -> period) and descriptors.
  std::map<clap::Id, std::uint32_t> timers() const {
    std::lock_guard lock(mutex_);
    return timers_;
  }
  std::vector<int> fds() const {
    std::lock_guard lock(mutex_);
    return fds_;
  }

 private:
  static Host& self(const clap::Host* h) { return *static_cast<Host*>(h->hostData); }
  bool onMain() const { return std::this_thread::get_id() == main_; }
  void mainOnly() {
    if (!onMain()) ++offMainCalls;
  }
  void restartRequested() {
    ++restartRequests;
    if (onRestart) onRestart();
  }

  static const void* getExtension(const clap::Host* h, const char* id) {
    Host& s = self(h);
    const Offer& o = s.offer_;
    auto is = [id](const char* name) { return std::strcmp(id, name) == 0; };
    if (o.params && is(clap::kExtParams)) return &kParams;
    if (o.state && is(clap::kExtState)) return &kState;
    if (o.gui && is(clap::kExtGui)) return &kGui;
    if (o.timers && is(clap::kExtTimerSupport)) return &kTimers;
    if (o.fds && is(clap::kExtPosixFdSupport)) return &kFds;
    if (o.threadCheck && is(clap::kExtThreadCheck)) return &kThreadCheck;
    if (o.log && is(clap::kExtLog)) return &kLog;
    if (o.trackInfo && is(clap::kExtTrackInfo)) return &kTrackInfo;
    if (o.audioPorts && is(clap::kExtAudioPorts)) return &kAudioPorts;
    return nullptr;
  }

  static const clap::HostParams kParams;
  static const clap::HostState kState;
  static const clap::HostGui kGui;
  static const clap::HostTimerSupport kTimers;
  static const clap::HostPosixFdSupport kFds;
  static const clap::HostThreadCheck kThreadCheck;
  static const clap::HostLog kLog;
  static const clap::HostTrackInfo kTrackInfo;
  static const clap::HostAudioPorts kAudioPorts;

  clap::Host host_{};
  const Offer offer_;
  const std::thread::id main_;
  mutable std::mutex mutex_;
  std::vector<std::string> messages_;
  std::map<clap::Id, std::uint32_t> timers_;
  std::vector<int> fds_;
  clap::Id nextTimer_ = 1;
};

inline const clap::HostParams Host::kParams = {
    [](const clap::Host* h, std::uint32_t flags) {
      self(h).mainOnly();
      if (flags & clap::kParamRescanValues) ++self(h).valueRescans;
    },
    [](const clap::Host*, clap::Id, std::uint32_t) {},
    [](const clap::Host* h) { ++self(h).flushRequests; },
};
inline const clap::HostState Host::kState = {[](const clap::Host* h) {
  ++self(h).dirtyMarks;
  if (!self(h).onMain()) ++self(h).dirtyMarksOffMain;
}};
inline const clap::HostGui Host::kGui = {
    [](const clap::Host*) {},
    [](const clap::Host* h, std::uint32_t, std::uint32_t) {
      ++self(h).resizeRequests;
      return true;
    },
    [](const clap::Host*) { return true; },
    [](const clap::Host*) { return true; },
    [](const clap::Host*, bool) {},
};
inline const clap::HostTimerSupport Host::kTimers = {
    [](const clap::Host* h, std::uint32_t period, clap::Id* id) {
      Host& s = self(h);
      s.mainOnly();
      std::lock_guard lock(s.mutex_);
      *id = s.nextTimer_++;
      s.timers_[*id] = period;
      return true;
    },
    [](const clap::Host* h, clap::Id id) {
      Host& s = self(h);
      s.mainOnly();
      std::lock_guard lock(s.mutex_);
      return s.timers_.erase(id) == 1;
    },
};
inline const clap::HostPosixFdSupport Host::kFds = {
    [](const clap::Host* h, int fd, std::uint32_t) {
      Host& s = self(h);
      s.mainOnly();
      std::lock_guard lock(s.mutex_);
      s.fds_.push_back(fd);
      return true;
    },
    [](const clap::Host*, int, std::uint32_t) { return true; },
    [](const clap::Host* h, int fd) {
      Host& s = self(h);
      s.mainOnly();
      std::lock_guard lock(s.mutex_);
      for (auto it = s.fds_.begin(); it != s.fds_.end(); ++it)
        if (*it == fd) {
          s.fds_.erase(it);
          return true;
        }
      return false;
    },
};
inline const clap::HostThreadCheck Host::kThreadCheck = {
    [](const clap::Host* h) { return self(h).onMain(); },
    [](const clap::Host* h) { return !self(h).onMain(); },
};
inline const clap::HostLog Host::kLog = {[](const clap::Host* h, std::int32_t, const char* message) {
  std::lock_guard lock(self(h).mutex_);
  self(h).messages_.push_back(message ? message : "");
}};
inline const clap::HostTrackInfo Host::kTrackInfo = {[](const clap::Host* h, clap::TrackInfo* info) {
  Host& s = self(h);
  s.mainOnly();
  std::memset(info, 0, sizeof *info);
  info->flags = clap::kTrackInfoHasTrackName | clap::kTrackInfoHasTrackIndex;  // as the newest hosts fill it
  std::strncpy(info->name, s.trackName.c_str(), clap::kNameSize - 1);
  info->trackIndex = 3;
  if (s.trackChannels > 0) {
    info->flags |= clap::kTrackInfoHasAudioChannel;
    info->audioChannelCount = s.trackChannels;
    info->audioPortType = s.trackChannels == 1 ? clap::kPortMono : clap::kPortStereo;
  }
  return true;
}};
inline const clap::HostAudioPorts Host::kAudioPorts = {
    [](const clap::Host*, std::uint32_t) { return true; },
    [](const clap::Host* h, std::uint32_t) {
      self(h).mainOnly();
      ++self(h).portRescans;
    },
};

// Events into a block: parameter values at the block's start.
class InEvents {
 public:
  InEvents() {
    list_.ctx = this;
    list_.size = [](const clap::InputEvents* l) { return static_cast<std::uint32_t>(of(l).events_.size()); };
    list_.get = [](const clap::InputEvents* l, std::uint32_t i) -> const clap::EventHeader* {
      return i < of(l).events_.size() ? &of(l).events_[i].header : nullptr;
    };
  }
  void value(clap::Id id, double plain) {
    clap::EventParamValue e{};
    e.header = {sizeof e, 0, clap::kCoreEventSpace, clap::kEventParamValue, 0};
    e.paramId = id;
    e.noteId = -1;
    e.portIndex = e.channel = e.key = -1;
    e.value = plain;
    events_.push_back(e);
  }
  void clear() { events_.clear(); }
  const clap::InputEvents* get() const { return &list_; }

 private:
  static const InEvents& of(const clap::InputEvents* l) { return *static_cast<const InEvents*>(l->ctx); }
  clap::InputEvents list_{};
  std::vector<clap::EventParamValue> events_;
};

// The plug-in's output events, copied as a host copies them; it takes at most
// `room` per block when set. The storage is reserved up front, so taking an
// event allocates nothing.
class OutEvents {
 public:
  struct Event {
    std::uint16_t type;
    clap::Id id;
    double value;
  };
  explicit OutEvents(std::size_t room = 4096) : room_(room) {
    got_.reserve(room);
    list_.ctx = this;
    list_.tryPush = [](const clap::OutputEvents* l, const clap::EventHeader* h) {
      auto& s = *static_cast<OutEvents*>(l->ctx);
      if (s.got_.size() >= s.room_ || !h || h->spaceId != clap::kCoreEventSpace) return false;
      if (h->type == clap::kEventParamValue) {
        const auto* e = reinterpret_cast<const clap::EventParamValue*>(h);
        s.got_.push_back({h->type, e->paramId, e->value});
      } else if (h->type == clap::kEventParamGestureBegin || h->type == clap::kEventParamGestureEnd) {
        const auto* e = reinterpret_cast<const clap::EventParamGesture*>(h);
        s.got_.push_back({h->type, e->paramId, 0.0});
      } else {
        return false;
      }
      return true;
    };
  }
  const std::vector<Event>& events() const { return got_; }
  void clear() { got_.clear(); }
  void setRoom(std::size_t room) { room_ = room; }
  const clap::OutputEvents* get() const { return &list_; }

 private:
  clap::OutputEvents list_{};
  std::vector<Event> got_;
  std::size_t room_;
};

// One instance, driven as a host drives it.
class Plugin {
 public:
  Plugin(const clap::PluginFactory* factory, const clap::Host* host) {
    const clap::PluginDescriptor* d = factory->getPluginDescriptor(factory, 0);
    p_ = d ? factory->createPlugin(factory, host, d->id) : nullptr;
  }
  ~Plugin() { destroy(); }
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  const clap::Plugin* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void destroy() {
    if (p_) p_->destroy(p_);
    p_ = nullptr;
  }
  template <class T>
  const T* ext(const char* id) const {
    return static_cast<const T*>(p_->getExtension(p_, id));
  }

  // Stereo (or mono) blocks of up to `maxFrames`, 32- or 64-bit.
  void buffers(int maxFrames, int channels = 2, bool is64 = false) {
    channels_ = channels;
    is64_ = is64;
    for (int c = 0; c < 2; ++c) {
      in32[c].assign(static_cast<std::size_t>(maxFrames), 0.f);
      out32[c].assign(static_cast<std::size_t>(maxFrames), 0.f);
      in64[c].assign(static_cast<std::size_t>(maxFrames), 0.0);
      out64[c].assign(static_cast<std::size_t>(maxFrames), 0.0);
      inP32[c] = in32[c].data();
      outP32[c] = out32[c].data();
      inP64[c] = in64[c].data();
      outP64[c] = out64[c].data();
    }
  }
  // One process call of `frames`; allocates nothing.
  std::int32_t process(int frames, const InEvents* in = nullptr, OutEvents* out = nullptr,
                       const clap::EventTransport* transport = nullptr) {
    clap::AudioBuffer ib{}, ob{};
    ib.channelCount = ob.channelCount = static_cast<std::uint32_t>(channels_);
    if (is64_) {
      ib.data64 = inP64;
      ob.data64 = outP64;
    } else {
      ib.data32 = inP32;
      ob.data32 = outP32;
    }
    clap::Process d{};
    d.steadyTime = steady_;
    steady_ += frames;
    d.framesCount = static_cast<std::uint32_t>(frames);
    d.transport = transport;
    d.audioInputs = &ib;
    d.audioOutputs = &ob;
    d.audioInputsCount = d.audioOutputsCount = 1;
    d.inEvents = in ? in->get() : empty_.get();
    d.outEvents = out ? out->get() : sink_.get();
    return p_->process(p_, &d);
  }

  std::vector<float> in32[2], out32[2];
  std::vector<double> in64[2], out64[2];

 private:
  const clap::Plugin* p_ = nullptr;
  int channels_ = 2;
  bool is64_ = false;
  std::int64_t steady_ = 0;
  float* inP32[2] = {};
  float* outP32[2] = {};
  double* inP64[2] = {};
  double* outP64[2] = {};
  InEvents empty_;
  OutEvents sink_;
};

// State through the host's streams, `step` bytes at a time at most.
inline bool saveState(const Plugin& p, std::vector<char>& bytes, std::size_t step = 7) {
  struct Ctx {
    std::vector<char>* b;
    std::size_t step;
  } ctx{&bytes, step};
  clap::OStream s{&ctx, [](const clap::OStream* st, const void* buf, std::uint64_t n) -> std::int64_t {
                    auto* c = static_cast<Ctx*>(st->ctx);
                    const std::size_t k = n < c->step ? static_cast<std::size_t>(n) : c->step;
                    c->b->insert(c->b->end(), static_cast<const char*>(buf), static_cast<const char*>(buf) + k);
                    return static_cast<std::int64_t>(k);
                  }};
  bytes.clear();
  const auto* state = p.ext<clap::PluginState>(clap::kExtState);
  return state && state->save(p.get(), &s);
}

// `failAt`: the stream reports an error once that many bytes were read.
inline bool loadState(const Plugin& p, const std::vector<char>& bytes, std::size_t step = 5,
                      std::size_t failAt = SIZE_MAX) {
  struct Ctx {
    const std::vector<char>* b;
    std::size_t pos, step, failAt;
  } ctx{&bytes, 0, step, failAt};
  clap::IStream s{&ctx, [](const clap::IStream* st, void* buf, std::uint64_t n) -> std::int64_t {
                    auto* c = static_cast<Ctx*>(st->ctx);
                    if (c->pos >= c->failAt) return -1;
                    std::size_t k = c->b->size() - c->pos;
                    if (k > n) k = static_cast<std::size_t>(n);
                    if (k > c->step) k = c->step;
                    std::memcpy(buf, c->b->data() + c->pos, k);
                    c->pos += k;
                    return static_cast<std::int64_t>(k);
                  }};
  const auto* state = p.ext<clap::PluginState>(clap::kExtState);
  return state && state->load(p.get(), &s);
}

// The instances of this test process join the process's registry segment
// (removed at exit), never the machine's real one. Returns its name.
inline std::string ownSegment() { return harness::processSegment(); }

#ifdef LIL_CLAP_PATH
// The built LevelsInLine.clap's factory, loaded once a test process (its
// instances on the process's own segment); null, said on stderr, when it
// does not load.
inline const clap::PluginFactory* factory() {
  static const std::unique_ptr<Module> m = [] {
    ownSegment();
    std::string error;
    auto loaded = Module::load(LIL_CLAP_PATH, error);
    if (!loaded) std::fprintf(stderr, "%s: %s\n", LIL_CLAP_PATH, error.c_str());
    return loaded;
  }();
  return m ? m->factory : nullptr;
}
#endif

}  // namespace claptest
