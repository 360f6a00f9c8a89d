// Keys a host passes to the view, as the rename field sees them (see input_host_key.h).
#include "ui/editor/input_host_key.h"

namespace levelsinline {

namespace {

HostKeyAction edit(EditKey key, int modifiers) {
  HostKeyAction a;
  a.kind = HostKeyAction::Edit;
  a.key = key;
  a.shift = (modifiers & kHostModShift) != 0;
  a.control = (modifiers & (kHostModCommand | kHostModControl)) != 0;
  return a;
}

HostKeyAction text(char16_t c) {
  HostKeyAction a;
  a.kind = HostKeyAction::Text;
  if (c < 0x80) {
    a.text[0] = static_cast<char>(c);
  } else if (c < 0x800) {
    a.text[0] = static_cast<char>(0xC0 | (c >> 6));
    a.text[1] = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    a.text[0] = static_cast<char>(0xE0 | (c >> 12));
    a.text[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    a.text[2] = static_cast<char>(0x80 | (c & 0x3F));
  }
  return a;
}

}  // namespace

HostKeyAction hostKeyAction(char16_t key, int keyCode, int modifiers) {
  switch (keyCode) {
    case 0: break;  // a plain character
    case kHostKeyBack: return edit(EditKey::Backspace, modifiers);
    case kHostKeyReturn:
    case kHostKeyEnter: return edit(EditKey::Return, modifiers);
    case kHostKeyEscape: return edit(EditKey::Escape, modifiers);
    case kHostKeyEnd: return edit(EditKey::End, modifiers);
    case kHostKeyHome: return edit(EditKey::Home, modifiers);
    case kHostKeyLeft: return edit(EditKey::Left, modifiers);
    case kHostKeyRight: return edit(EditKey::Right, modifiers);
    case kHostKeyDelete: return edit(EditKey::Delete, modifiers);
    case kHostKeySpace: key = u' '; break;
    default: return {};  // Tab, arrows up and down, function keys, ...
  }
  const bool control = (modifiers & (kHostModCommand | kHostModControl)) != 0;
  if (control) return (key == u'a' || key == u'A') ? edit(EditKey::A, modifiers) : HostKeyAction{};
  // Hosts that give no key code name the editing keys by their characters.
  const EditKey byChar = editKeyForChar(key);
  if (byChar != EditKey::Other && byChar != EditKey::A) return edit(byChar, modifiers);
  if ((modifiers & kHostModAlt) != 0) return {};
  if (key < 0x20 || key == 0x7F || (key >= 0xD800 && key <= 0xDFFF)) return {};
  return text(key);
}

}  // namespace levelsinline
