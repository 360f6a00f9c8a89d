// The one place that knows both the instance and its editor: every instance
// of this module opens a LevelsInLineUI. Linked whole into the bundle (and
// into the programs that open editors in process), its registration runs
// when the module is loaded.
#include <memory>

#include "plugin/EditorOps.h"
#include "ui/editor/LevelsInLineUI.h"

namespace {

std::unique_ptr<levelsinline::Editor> makeEditor(levelsinline::EditorOps& ops) {
  return std::make_unique<LevelsInLineUI>(&ops);
}

const bool gWired = (levelsinline::setEditorFactory(makeEditor), true);

}  // namespace
