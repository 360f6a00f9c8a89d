// What the instance and its editor know of each other.
//
// The instance knows an Editor: what it opens in the window a host gives its
// view, drives from the host's run loop, and closes. The editor knows the
// instance only through EditorOps: its commands, its own row, parameters,
// sizes and the registry it is listed in. The bundle wires the two
// (setEditorFactory), so the instance's library, its tests and its fuzzers
// link no window system, GL or editor.
//
// Threads: everything here runs on the host's UI thread under the
// instance's UI lock (the framework holds it around the editor hooks and
// the run loop's callbacks; host calls the editor causes are delivered once
// it is released).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vuvir/mode.h"
#include "vuvir/shm/listing.h"

namespace vuvir::shm {
struct Registry;
}

namespace levelsinline {

class EditorOps {
 public:
  virtual ~EditorOps() = default;

  // ---- This instance (LevelsInLine's operations of the same names) ----
  virtual void requestCapture() = 0;
  virtual void requestCancel() = 0;
  virtual void revert() = 0;
  virtual void setMode(vuvir::Mode m) = 0;
  virtual void setLocked(bool v) = 0;
  virtual bool locked() const = 0;
  virtual void setUserName(const std::string& name) = 0;
  // Its row now, in the shape every instance publishes and every row is
  // read in (vuvir/shm/listing.h), and its whole display name (a row's name
  // is cut to 39 bytes). Both reuse their buffers.
  virtual void ownRow(vuvir::shm::ShownRow& row, std::string& name) = 0;

  // ---- Parameters ----
  virtual int paramCount() const = 0;
  // The parameter's normalised value (0..1); false when it does not exist.
  virtual bool paramNormalized(int param, double& out) const = 0;
  // The normalised position of its default value; false when it does not exist.
  virtual bool paramDefaultNormalized(int param, double& out) const = 0;
  // Its value as shown, with its unit ("-18.0 dB"), into `out`'s buffer.
  virtual void paramText(int param, std::string& out) const = 0;
  // The host gesture and edit calls.
  virtual void BeginInformHostOfParamChange(int param) = 0;
  // Sets the parameter from a normalised value and tells the host the value
  // it took.
  virtual void SendParameterValueFromUI(int param, double normalized) = 0;
  virtual void EndInformHostOfParamChange(int param) = 0;

  // ---- Sizes, in points ----
  // The size the editor opens with, saved with the state.
  virtual void storedEditorSize(int& width, int& height) const = 0;
  // Asks the host for a new editor size (the height follows from the
  // width); true when one was requested.
  virtual bool requestEditorResize(int width, int height) = 0;
  // The host's container settled at another size than the stored one: the
  // host is asked once for the stored size (the view reports the
  // container's size until it answers).
  virtual void askHostForStoredSize(int containerWidth, int containerHeight) = 0;
  // The host's size becomes the editor's: stored and reported, with nothing
  // asked of the host.
  virtual void adoptEditorSize(int width, int height) = 0;
  // Pixels per point of the view: the host's content scale factor (1 until
  // it gives one).
  virtual double viewScaleFactor() const = 0;

  // ---- The registry ----
  // The segment while the instance's client holds it usable, else null:
  // commands and group counters go into it, rows are read from it.
  virtual vuvir::shm::Registry* registry() = 0;
  // The client is open (the instance is not alone).
  virtual bool registryOpen() const = 0;
  // This instance's slot, -1 while it holds none.
  virtual int32_t registrySlot() const = 0;
  // A rename for another instance's slot, while `owner` still holds it.
  virtual bool sendRename(int slot, uint64_t owner, const char* name) = 0;
  // Wall-clock time in whole seconds, as the registry counts it.
  virtual long long now() const = 0;
};

class Editor {
 public:
  virtual ~Editor() = default;
  // Makes the view in `parent` (the host's X11 window) at width x height
  // points and starts drawing; an editor whose window cannot be made stays
  // idle.
  virtual void Open(void* parent, int width, int height) = 0;
  // Stops everything and frees the window; safe twice.
  virtual void Close() = 0;
  // The run loop's frame timer, and input on the editor's descriptor.
  virtual void tick() = 0;
  virtual void processEvents() = 0;
  // The descriptor the run loop should watch, -1 without one.
  virtual int connectionFd() const = 0;
  // A key the host passes to the view; true when the editor used it.
  virtual bool onHostKey(bool down, char16_t key, int keyCode, int modifiers) = 0;
};

// Makes the editor of an instance, which reaches the instance through `ops`
// (it outlives the editor).
using EditorFactory = std::unique_ptr<Editor> (*)(EditorOps& ops);
// The bundle names its editor once, at load; without one an instance opens
// no view.
void setEditorFactory(EditorFactory factory);
EditorFactory editorFactory();

}  // namespace levelsinline
