// What the editor's input rules call outside themselves: the instance's own
// operations, its parameters and the host gesture, its registry client, the
// editor's own state assembly and the view's scale factor. The rules take it
// as a pointer that is null while the editor has no instance ("nothing
// without plugin").
//
// For the real editor, PluginOps (plugin_ops.h) forwards the instance part
// to a LevelsInLine; the editor derives from it for buildState and
// viewScaleFactor. Tests use a recording fake.
//
// Every call is made on the editor's thread (the host's main thread), with the
// instance's UI lock held by the caller of the input rules. The host gesture
// calls go through the framework, which delivers them to the host once that
// lock is released, so no host call is made while a lock of ours is held.
#pragma once

#include <string>

#include "vuvir/mode.h"

namespace liui {
struct PanelState;
}
namespace vuvir::shm {
class Client;
}

namespace levelsinline {

class EditorOps {
 public:
  virtual ~EditorOps() = default;

  // ---- The instance (LevelsInLine's operations of the same names) ----
  virtual void requestCapture() = 0;
  virtual void requestCancel() = 0;
  virtual void revert() = 0;
  virtual void setMode(vuvir::Mode m) = 0;
  virtual void setLocked(bool v) = 0;
  virtual bool locked() const = 0;
  virtual void setUserName(const std::string& name) = 0;
  virtual bool hostTakesUIThreadResize() const = 0;
  // Asks the host for a new editor size in points; true when one was requested.
  virtual bool requestEditorResize(int width, int height) = 0;

  // ---- Parameters ----
  // The parameter's normalised value (0..1); false when it does not exist.
  virtual bool paramNormalized(int param, double& out) const = 0;
  // The normalised position of its default value; false when it does not exist.
  virtual bool paramDefaultNormalized(int param, double& out) const = 0;
  // The framework's host gesture and edit calls.
  virtual void BeginInformHostOfParamChange(int param) = 0;
  // Sets the parameter from a normalised value and tells the host the value
  // it took.
  virtual void SendParameterValueFromUI(int param, double normalized) = 0;
  virtual void EndInformHostOfParamChange(int param) = 0;

  // ---- Registry ----
  // The instance's registry client (open or not); null when there is none.
  virtual vuvir::shm::Client* registryClient() = 0;
  // Wall-clock time in whole seconds, as time() gives it.
  virtual long long now() const = 0;

  // ---- The editor around the rules ----
  // Fills a freshly constructed state as a frame does, which also rebuilds the
  // row identities (EditorInput::rowRefs) and may close a rename field whose
  // row went away.
  virtual void buildState(liui::PanelState& state) = 0;
  // Pixels per point of the view: on X11 the host's content scale factor
  // (IPlugViewContentScaleSupport), as the host sizes the view in pixels by
  // it; 0 or less when unknown.
  virtual double viewScaleFactor() const = 0;
};

}  // namespace levelsinline
