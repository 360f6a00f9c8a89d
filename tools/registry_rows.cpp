/*
 * Turns the shared-memory registry into text for the command line. listRows copies the live slots
 * into plain rows, and statusText, heardText and gainText word what such a row holds. fitColumn
 * pads or cuts by characters rather than bytes, so names in a table line up. When the segment
 * cannot be used, registryUnusable prints the reason instead.
 */
#include "registry_rows.h"

#include <cstdio>
#include <cstring>

#include "ui/panel/panel_text.h"
#include "vuvir/shm/name_text.h"

namespace tools {

const char kSegmentOptionHelp[] =
    "use the shared-memory segment NAME (1 to 64 letters,\n"
    "digits, '_' or '-') instead of the one instances join\n"
    "(LEVELSINLINE_SEGMENT, else \"oa_levelsinline\")";

std::string printable(const char* name) { return vuvir::shm::cleanName(name); }

namespace {
// UTF-8 continuation bytes have the form 10xxxxxx, so masking with 0xC0 gives 0x80 for them alone.
// The cast keeps the test the same whether char is signed or not.
bool startsCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }
}  // namespace

int characters(const std::string& text) {
  int n = 0;
  for (char c : text) n += startsCharacter(c) ? 1 : 0;
  return n;
}

std::string fitColumn(const std::string& text, int columns) {
  const int shown = characters(text);
  // Padding is reckoned in characters, not bytes: a name of 3 characters in 6 bytes gets 5 spaces
  // in a column of 8.
  if (shown <= columns) return text + std::string(static_cast<std::size_t>(columns - shown), ' ');
  // The first columns - 1 characters, whole.
  std::size_t end = 0;
  for (int kept = 0; end < text.size(); ++end) {
    // Stops at the lead byte of the first character that does not fit, so the one before it keeps
    // its continuation bytes. With 5 columns and "abcdefg", kept has reached 4 at 'e', and "abcd"
    // plus the ellipsis fills the column.
    if (startsCharacter(text[end]) && kept++ == columns - 1) break;
  }
  return text.substr(0, end) + "\xE2\x80\xA6";  // U+2026
}


int registryUnusable(vuvir::shm::ViewStatus status, const vuvir::shm::SegmentView& view,
                     const char* segment) {
  using vuvir::shm::ViewStatus;
  switch (status) {
    case ViewStatus::Ok:
      break;
    case ViewStatus::Missing:
      std::fprintf(stderr,
                   "levelsinline: no instances: the registry '%s' does not exist "
                   "(no LevelsInLine instance has run on this machine since it started)\n",
                   segment);
      return 1;
    case ViewStatus::NoAccess:
      std::fprintf(stderr, "levelsinline: the registry '%s' cannot be used: permission denied\n",
                   segment);
      return 1;
    case ViewStatus::Unfinished:
      std::fprintf(stderr,
                   "levelsinline: the registry '%s' cannot be used: it was never completely set up\n",
                   segment);
      return 1;
    case ViewStatus::OtherOwner:
      std::fprintf(stderr,
                   "levelsinline: the registry '%s' cannot be used: it belongs to another user "
                   "(uid %u); this user's instances work alone\n",
                   segment, view.foundOwner);
      return 1;
    case ViewStatus::OpenToOthers:
      std::fprintf(stderr,
                   "levelsinline: the registry '%s' cannot be used: other users may write it "
                   "(mode %04o); this user's instances work alone\n",
                   segment, view.foundMode);
      return 1;
    case ViewStatus::OtherLayout:
      std::fprintf(stderr,
                   "levelsinline: the registry '%s' cannot be used: it has layout version %u, "
                   "this tool reads version %u\n",
                   segment, view.foundVersion, vuvir::shm::kLayoutVersion);
      return 1;
  }
  // Ok comes here as well, printing nothing but still returning 1, so call this only once the view
  // has failed.
  return 1;
}

int listRows(const vuvir::shm::Registry& seg, long long now,
             ListedRow (&out)[vuvir::shm::kSlotCount]) {
  vuvir::shm::LiveSlot live[vuvir::shm::kSlotCount];
  const int n = vuvir::shm::listLive(seg, now, live);
  for (int i = 0; i < n; ++i) {
    out[i].slot = live[i].slot;
    out[i].owner = live[i].owner;
    out[i].row = vuvir::shm::shownRow(live[i].info);
  }
  return n;
}

std::string statusText(const vuvir::shm::ShownRow& r) {
  char buf[64];
  // A running capture outranks an earlier result, so a recapture shows its progress rather than
  // "staged". Zero progress falls through to "waiting for sound".
  if (r.capture == 1 && r.progress > 0) {
    std::snprintf(buf, sizeof buf, "listening %d%%", liui::percentOf(r.progress));
    return buf;
  }
  if (r.capture == 1) return "waiting for sound";
  if (r.hasResult && r.peakHeld) return "staged (peak held)";
  if (r.hasResult) return "staged";
  return "not captured";
}

std::string heardText(const vuvir::shm::ShownRow& r) {
  if (!r.hasResult) return "-";
  std::string s = liui::kindName(r.heard);
  if (r.closeCall) s += " ?";
  return s;
}

std::string gainText(const vuvir::shm::ShownRow& r) {
  if (!r.hasResult) return "--";
  // Summed as floats, as the editor's list sums them, so both round alike.
  char buf[24];
  liui::formatSignedGain(buf, sizeof buf, r.gainDb + r.trimDb);
  return buf;
}

}  // namespace tools
