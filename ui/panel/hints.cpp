/*
 * Picks the help sentence for the control under the pointer. hintFor switches on the control, then
 * lets the index or the panel's state choose between wordings; when it returns null, defaultHint
 * supplies a general line instead. Every text is a string literal, so the returned pointers stay
 * valid and nobody frees them. Several choices read the same state flags as the button labels in
 * the list section, so a label and its hint have to change together.
 */
#include "hints.h"

namespace liui {

namespace {

// Indexed by the knob's parameter number, the same one drawKnob registers in the hit map;
// reordering the parameters means reordering this table.
const char* const kKnobHints[5] = {
    "Trim: your own offset on top of the staged gain. Automatable.",
    "Sustained target, in dB RMS. -18 is the usual 0 VU of analogue-modelled plugins.",
    "Percussive target, in dB RMS. Lower than sustained: hits need headroom for their peaks.",
    "Peak ceiling: a capture never sets a gain that puts the measured peak above this.",
    "Seconds of SOUND to listen to. Silence pauses the clock.",
};

}  // namespace

// The meaning of `index` depends on the control: a parameter for Knob, a segment for Mode, a row
// for RowLock. The remaining controls ignore it.
const char* hintFor(const PanelState& s, PanelState::Ctrl ctrl, int index) {
  using C = PanelState::Ctrl;
  // Without a default label, a compiler that warns about unhandled enumerators can point out a
  // newly added control.
  switch (ctrl) {
    case C::Knob:
      return index >= 0 && index < 5 ? kKnobHints[index] : nullptr;
    case C::Capture:
      return s.self.capture == 1
                 ? "Listening to this track's input. Silence does not count - keep playing. Click to cancel."
                 : "Capture: play the part, the plugin listens to a few seconds of sound and sets the gain.";
    case C::Mode:
      // Only 0 and 1 are tested; any other index gets the Sustained text.
      if (index == 0)
        return "Auto: the plugin decides from what it hears - hits and gaps are percussive, the rest sustained.";
      if (index == 1) return "Percussive: drums, plucks, anything made of hits. Staged to the Percussive target.";
      return "Sustained: pads, bass, voices, anything that holds. Staged to the Sustained target.";
    case C::Revert:
      return "Revert: back to the gain before the last capture - or to none, after the first. Press again to come back.";
    case C::Readout:
      // closeCall counts only together with a result, so before the first capture the general text
      // is shown.
      return s.self.hasResult && s.self.closeCall
                 ? "Close call: this sound sits near the line between percussive and sustained. Listen, and force "
                   "the mode if it is wrong."
                 : "What the last capture measured, and the gain it chose. Changing a target re-stages it - no need "
                   "to capture again.";
    case C::CaptureAll:
      return "Capture all: every unlocked LevelsInLine on this machine listens at once. Then play the song.";
    case C::CancelAll:
      return "Cancel every capture still listening.";
    case C::RevertAll:
      // groupRedo also switches the button's label between "Redo all" and "Revert all" in drawAll.
      return s.groupRedo
                 ? "Redo all: every unlocked track the last Capture all staged gets that capture back. Locked tracks "
                   "keep theirs."
                 : "Revert all: every unlocked track the last Capture all staged goes back to its gain before it. "
                   "Locked and unreached tracks keep theirs.";
    case C::LockAll:
      // One unlocked track is enough for the "Lock all" wording; "Unlock all" appears once none is
      // left.
      return s.anyUnlocked
                 ? "Lock all: every track on this machine is locked at once - no capture, mode or revert until "
                   "unlocked."
                 : "Unlock all: every track on this machine can be captured and changed again.";
    case C::Lock:
      return s.self.locked ? "Unlock: this track can be captured and changed again."
                      : "Lock: capture, mode and revert stop on this track, and Capture all / Revert all skip it. "
                        "Trim, Target and Ceiling still apply.";
    case C::RowMode:
      return "Set that track's mode from here - its own window does not need to be open.";
    case C::RowCapture:
      return "Capture (or cancel) that track from here.";
    case C::RowName:
      return "Double-click to rename. VST3 hosts give the track's name; elsewhere the list numbers the instances.";
    case C::RowLock:
      // The bounds are checked before the row is read, and the negative test comes before the cast
      // to an unsigned type. An index without a row falls through to the "Lock" text.
      if (index >= 0 && static_cast<std::size_t>(index) < s.rows.size() && s.rows[index].locked)
        return "Unlock that track: it can be captured and changed again.";
      return "Lock that track: its capture, mode and revert stop, and Capture all / Revert all skip it. Trim, Target "
             "and Ceiling still apply.";
    case C::NameField:
      return "Enter keeps the name, Escape cancels. Leave it empty to get the host's name back.";
    case C::Resize:
      return "Drag to resize the window.";
    case C::List:
    case C::None:
      return nullptr;
  }
  return nullptr;  // a value outside the enumeration
}

// `shared` also enables the group buttons in drawAll, so the line that mentions Capture all is
// shown only where that button can work.
const char* defaultHint(const PanelState& s) {
  return s.shared ? "Press Capture and play - or Capture all, then play the song."
                  : "This host keeps every plugin apart: Capture all cannot reach the other tracks here.";
}

}  // namespace liui
