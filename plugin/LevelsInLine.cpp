// Construction and destruction of an instance, in the order the registry
// and the editor rely on.
#include "plugin/LevelsInLine.h"

#include <ctime>

#include "plugin/Identity.h"
#include "plugin/Params.h"
#include "plugin/SegmentName.h"

LevelsInLine::LevelsInLine(const iplug::InstanceInfo& info)
    : iplug::IPlugVST3(info, levelsinline::makeConfig()), client(levelsinline::registrySegmentName().c_str()) {
  SetEditorSize(editorWidth.load(), editorHeight.load());
  for (int i = 0; i < kNumParams; ++i) {
    const auto& p = levelsinline::kParamDefs[i];
    GetParam(i)->InitDouble(p.name, p.def, p.min, p.max, p.step, p.label);
  }
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    publishCurrent();
  }
  // Without the registry the instance works alone; the idle step retries.
  client.open(static_cast<long long>(std::time(nullptr)));
}

LevelsInLine::~LevelsInLine() {
  StopIdleTimer();
  SetEditorSize(editorWidth.load(), editorHeight.load());
  if (editor != nullptr) CloseWindow();
  client.close();
}
