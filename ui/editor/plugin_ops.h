// The instance half of EditorOps for a real LevelsInLine: each call forwards
// to the instance's operation of the same name, the parameters are read
// through the framework's parameter objects, and the time is time().
//
// The editor window derives from it and adds the two calls that are its own:
//
//   struct UIOps final : levelsinline::PluginOps {
//     UIOps(LevelsInLine& p, LevelsInLineUI& ui) : PluginOps(p), ui(ui) {}
//     void buildState(liui::PanelState& s) override { ui.buildState(s); }
//     double viewScaleFactor() const override { return ui.viewScale(); }
//     LevelsInLineUI& ui;
//   };
//
// Header-only, so the input logic library itself never links the plug-in.
#pragma once

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>

#include "plugin/LevelsInLine.h"
#include "ui/editor/input_ops.h"

namespace levelsinline {

class PluginOps : public EditorOps {
 public:
  explicit PluginOps(LevelsInLine& plugin) : plugin_(plugin) {}

  void requestCapture() override { plugin_.requestCapture(); }
  void requestCancel() override { plugin_.requestCancel(); }
  void revert() override { plugin_.revert(); }
  void setMode(vuvir::Mode m) override { plugin_.setMode(m); }
  void setLocked(bool v) override { plugin_.setLocked(v); }
  bool locked() const override { return plugin_.locked(); }
  void setUserName(const std::string& name) override { plugin_.setUserName(name); }
  bool hostTakesUIThreadResize() const override { return plugin_.hostTakesUIThreadResize(); }
  bool requestEditorResize(int width, int height) override {
    return plugin_.requestEditorResize(width, height);
  }

  bool paramNormalized(int param, double& out) const override {
    const iplug::IParam* p = plugin_.GetParam(param);
    if (!p) return false;
    out = unit(p->GetNormalized());
    return true;
  }
  bool paramDefaultNormalized(int param, double& out) const override {
    const iplug::IParam* p = plugin_.GetParam(param);
    if (!p) return false;
    out = unit(p->GetDefault(true));
    return true;
  }
  void BeginInformHostOfParamChange(int param) override { plugin_.BeginInformHostOfParamChange(param); }
  void SendParameterValueFromUI(int param, double normalized) override {
    plugin_.SendParameterValueFromUI(param, normalized);
  }
  void EndInformHostOfParamChange(int param) override { plugin_.EndInformHostOfParamChange(param); }

  vuvir::shm::Client* registryClient() override { return &plugin_.registryClient(); }
  long long now() const override { return static_cast<long long>(std::time(nullptr)); }

  LevelsInLine& plugin() const { return plugin_; }

 private:
  static double unit(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }
  LevelsInLine& plugin_;
};

}  // namespace levelsinline
