// The value the panel is drawn from, and the map of clickable regions a
// drawn frame leaves behind. Coordinates are design units of the fixed
// 720 x 440 panel, origin top left, y down.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace liui {

struct Rect {
  float x = 0;
  float y = 0;
  float w = 0;
  float h = 0;

  // Left and top edges inside, right and bottom edges outside.
  bool contains(float px, float py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

struct PanelState {
  // Kinds of control; the index that goes with each is documented per value.
  enum class Ctrl : std::int32_t {
    None = 0,
    Knob = 1,        // parameter 0..4
    Capture = 2,     // -1
    Mode = 3,        // mode 0..2
    Revert = 4,      // -1
    Readout = 5,     // -1
    CaptureAll = 6,  // -1
    CancelAll = 7,   // -1
    RevertAll = 8,   // -1
    LockAll = 9,     // -1
    Lock = 10,       // -1
    RowMode = 11,    // row * 3 + mode
    RowCapture = 12, // row
    RowName = 13,    // row
    RowLock = 14,    // row
    NameField = 15,  // row being renamed
    List = 16,       // -1
    Resize = 17,     // -1
  };

  // One track: this instance's (`self`) and each row of the list have the
  // same shape, the one every instance publishes in the registry.
  struct Row {
    std::string name;
    bool isThis = false;
    std::int32_t mode = 0;
    std::int32_t capture = 0;
    float progress = 0;
    bool hasResult = false;
    std::int32_t heard = 0;
    std::int32_t stagedAs = 0;
    float rmsDb = 0;
    float peakDb = 0;
    float targetDb = 0;
    float gainDb = 0;
    float trimDb = 0;
    bool peakHeld = false;
    bool canRevert = false;
    bool closeCall = false;
    bool inGroup = false;
    bool groupApplied = false;
    bool locked = false;

    bool operator==(const Row&) const = default;
  };

  // This instance: its whole name (a list row's is cut to 39 bytes), its
  // live values and result, shown in the top band and the readout.
  Row self{"This instance", true};
  float knobNorm[5] = {0, 0, 0, 0, 0};
  std::string knobText[5];
  std::vector<Row> rows;
  bool groupStaged = false;
  bool groupRedo = false;
  bool anyUnlocked = false;
  std::int32_t editRow = -1;
  std::string editText;
  std::int32_t editCaret = 0;
  std::int32_t editSelFrom = 0;
  std::int32_t editSelTo = 0;
  bool caretOn = true;
  std::int32_t listTop = 0;
  bool shared = false;
  std::string product = "LevelsInLine";
  std::string info;
  Ctrl hoverCtrl = Ctrl::None;
  std::int32_t hoverIndex = -1;

  // Two states draw the same frame.
  bool operator==(const PanelState&) const = default;
};

// One clickable region. `knob` marks the regions of parameter knobs; a Knob
// hit without it does nothing when pressed.
struct Hit {
  PanelState::Ctrl ctrl = PanelState::Ctrl::None;
  std::int32_t index = -1;
  Rect rect;
  bool knob = false;
};

// The regions of one drawn frame, in registration order.
struct HitMap {
  std::vector<Hit> hits;

  void clear() { hits.clear(); }
  void add(PanelState::Ctrl ctrl, Rect rect, std::int32_t index);
  void addKnob(Rect rect, std::int32_t param);

  // The control under a design-unit point: later registrations win where
  // regions overlap; nothing there gives None with index -1.
  Hit at(float x, float y) const;
};

// Enumerator name of a control ("Capture", "RowLock", ...); "?" outside the
// enumeration.
const char* ctrlName(PanelState::Ctrl c);

}  // namespace liui
