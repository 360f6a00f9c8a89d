// The open editor of an instance made in process, as tests and benchmarks
// inspect it: the bundle's wiring (lil_bundle_wiring, linked into them)
// makes every instance's editor a LevelsInLineUI.
#pragma once

#include "plugin/LevelsInLine.h"
#include "ui/editor/LevelsInLineUI.h"

inline LevelsInLineUI* editorOf(LevelsInLine& plug) { return static_cast<LevelsInLineUI*>(plug.editorWindow()); }
