// The CLAP editor extension (embedded X11 windows are what this project
// offers) and the host's main-thread run loop: timers and file descriptors.
// Every call on the main thread, except where noted.
#pragma once

#include <cstdint>

#include "core.h"

namespace clap {

inline constexpr const char* kExtGui = "clap.gui";
// Window system names; X11 sizes are physical pixels.
inline constexpr const char* kWindowApiX11 = "x11";
inline constexpr const char* kWindowApiWayland = "wayland";

struct Window {
  const char* api;
  union {
    unsigned long x11;  // an X window id
    void* ptr;
  };
};

struct GuiResizeHints {
  bool canResizeHorizontally;
  bool canResizeVertically;
  bool preserveAspectRatio;
  std::uint32_t aspectRatioWidth;
  std::uint32_t aspectRatioHeight;
};

struct PluginGui {
  bool (*isApiSupported)(const Plugin* plugin, const char* api, bool isFloating);
  bool (*getPreferredApi)(const Plugin* plugin, const char** api, bool* isFloating);
  bool (*create)(const Plugin* plugin, const char* api, bool isFloating);
  void (*destroy)(const Plugin* plugin);
  bool (*setScale)(const Plugin* plugin, double scale);
  bool (*getSize)(const Plugin* plugin, std::uint32_t* width, std::uint32_t* height);
  bool (*canResize)(const Plugin* plugin);
  bool (*getResizeHints)(const Plugin* plugin, GuiResizeHints* hints);
  bool (*adjustSize)(const Plugin* plugin, std::uint32_t* width, std::uint32_t* height);
  bool (*setSize)(const Plugin* plugin, std::uint32_t width, std::uint32_t height);
  bool (*setParent)(const Plugin* plugin, const Window* window);
  bool (*setTransient)(const Plugin* plugin, const Window* window);
  void (*suggestTitle)(const Plugin* plugin, const char* title);
  bool (*show)(const Plugin* plugin);
  bool (*hide)(const Plugin* plugin);
};

// All [any thread].
struct HostGui {
  void (*resizeHintsChanged)(const Host* host);
  // True when the host took the size (it need not call setSize then).
  bool (*requestResize)(const Host* host, std::uint32_t width, std::uint32_t height);
  bool (*requestShow)(const Host* host);
  bool (*requestHide)(const Host* host);
  void (*closed)(const Host* host, bool wasDestroyed);
};

inline constexpr const char* kExtTimerSupport = "clap.timer-support";

struct PluginTimerSupport {
  void (*onTimer)(const Plugin* plugin, Id timerId);
};

struct HostTimerSupport {
  // The host may lengthen a short period.
  bool (*registerTimer)(const Host* host, std::uint32_t periodMs, Id* timerId);
  bool (*unregisterTimer)(const Host* host, Id timerId);
};

inline constexpr const char* kExtPosixFdSupport = "clap.posix-fd-support";

// Descriptor event flags (interest and what happened).
inline constexpr std::uint32_t kPosixFdRead = 1u << 0;
inline constexpr std::uint32_t kPosixFdWrite = 1u << 1;
inline constexpr std::uint32_t kPosixFdError = 1u << 2;

struct PluginPosixFdSupport {
  // Level-triggered: called as long as the descriptor is ready.
  void (*onFd)(const Plugin* plugin, int fd, std::uint32_t flags);
};

struct HostPosixFdSupport {
  bool (*registerFd)(const Host* host, int fd, std::uint32_t flags);
  bool (*modifyFd)(const Host* host, int fd, std::uint32_t flags);
  bool (*unregisterFd)(const Host* host, int fd);
};

}  // namespace clap
