// The instance as its editor reaches it, and the editor the bundle names.
#include "plugin/EditorOps.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>

#include "iplug/ThreadRules.h"
#include "plugin/LevelsInLine.h"

namespace levelsinline {

namespace {

// Constant-initialised to null before any dynamic initialiser runs, so a factory set during load
// is not overwritten. One pointer serves all instances; OpenWindow returns null while it is null.
std::atomic<EditorFactory> gFactory{nullptr};

// The finite test comes first because std::clamp passes NaN through. 1.2 becomes 1.0, but +inf
// becomes 0.0, not 1.0.
double unit(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

}  // namespace

void setEditorFactory(EditorFactory factory) { gFactory.store(factory); }
EditorFactory editorFactory() { return gFactory.load(); }

}  // namespace levelsinline

// Forwards without locking: revert, setMode, setLocked and locked take stateMutex themselves, and
// it is not recursive, so holding it around these calls would deadlock. During a capture,
// requestCapture cancels instead of starting another.
void LevelsInLine::EditorPort::requestCapture() { p_.requestCapture(); }
void LevelsInLine::EditorPort::requestCancel() { p_.requestCancel(); }
void LevelsInLine::EditorPort::revert() { p_.revert(); }
void LevelsInLine::EditorPort::setMode(vuvir::Mode m) { p_.setMode(m); }
void LevelsInLine::EditorPort::setLocked(bool v) { p_.setLocked(v); }
bool LevelsInLine::EditorPort::locked() const { return p_.locked(); }
void LevelsInLine::EditorPort::setUserName(const std::string& name) { p_.setUserName(name); }

// Row and name come from one snapshot, so they agree. The UI lock keeps two calls from refilling
// snapshot_ at once.
void LevelsInLine::EditorPort::ownRow(vuvir::shm::ShownRow& row, std::string& name) {
  IPLUG_REQUIRE_UI_LOCK(p_);
  // The row as the registry would carry it, read as every row is read.
  p_.snapshot(snapshot_);
  row = vuvir::shm::shownRow(trackInfoOf(snapshot_));
  name.assign(snapshot_.name);
}

int LevelsInLine::EditorPort::paramCount() const { return p_.NParams(); }

// On false, `out` keeps whatever the caller had in it.
bool LevelsInLine::EditorPort::paramNormalized(int param, double& out) const {
  const iplug::IParam* p = p_.GetParam(param);
  if (!p) return false;
  out = levelsinline::unit(p->GetNormalized());
  return true;
}

bool LevelsInLine::EditorPort::paramDefaultNormalized(int param, double& out) const {
  const iplug::IParam* p = p_.GetParam(param);
  if (!p) return false;
  out = levelsinline::unit(p->GetDefault(true));
  return true;
}

// Cleared first, so an unknown parameter gives an empty text, not the previous one. An empty label
// adds no trailing space.
void LevelsInLine::EditorPort::paramText(int param, std::string& out) const {
  out.clear();
  const iplug::IParam* p = p_.GetParam(param);
  if (!p) return;
  p->GetDisplay(out);
  const char* label = p->GetLabel();
  if (label && *label) out.append(" ").append(label);
}

void LevelsInLine::EditorPort::BeginInformHostOfParamChange(int param) { p_.BeginInformHostOfParamChange(param); }
void LevelsInLine::EditorPort::SendParameterValueFromUI(int param, double normalized) {
  p_.SendParameterValueFromUI(param, normalized);
}
void LevelsInLine::EditorPort::EndInformHostOfParamChange(int param) { p_.EndInformHostOfParamChange(param); }

void LevelsInLine::EditorPort::storedEditorSize(int& width, int& height) const {
  width = p_.editorWidth.load();
  height = p_.editorHeight.load();
}
// The height passed in is ignored: width 1000 gives 1000 x 611, and width 400 is raised to 504 and
// gives 504 x 308. False when that size is already stored.
bool LevelsInLine::EditorPort::requestEditorResize(int width, int height) {
  return p_.requestEditorResize(width, height);
}
void LevelsInLine::EditorPort::askHostForStoredSize(int containerWidth, int containerHeight) {
  p_.askHostForStoredSize(containerWidth, containerHeight);
}
void LevelsInLine::EditorPort::adoptEditorSize(int width, int height) { p_.adoptEditorSize(width, height); }
double LevelsInLine::EditorPort::viewScaleFactor() const {
  const double s = p_.GetEditorScale();
  // The comparison also turns a NaN or negative scale into 1.0.
  return s > 0 ? s : 1.0;
}

vuvir::shm::Registry* LevelsInLine::EditorPort::registry() {
  // Checked anew at each call, so a pointer from an earlier call does not show that the segment is
  // still usable.
  IPLUG_REQUIRE_UI_LOCK(p_); return vuvir::shm::usableSegment(p_.client); }
bool LevelsInLine::EditorPort::registryOpen() const { return p_.client.opened; }
int32_t LevelsInLine::EditorPort::registrySlot() const { return p_.client.slot.load(); }
bool LevelsInLine::EditorPort::sendRename(int slot, uint64_t owner, const char* name) {
  IPLUG_REQUIRE_UI_LOCK(p_);
  // Stamped from the same clock OnIdle hands to runRemote, so one set with useWallClock governs
  // both.
  return p_.client.sendRename(slot, owner, name, now());
}
long long LevelsInLine::EditorPort::now() const { return p_.wallSeconds(); }
