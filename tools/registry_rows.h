// What the registry subcommands share: the option that names the segment,
// the words for a registry that cannot be used, and the live rows as an
// editor's instance list shows them.
#pragma once

#include <cstdint>
#include <string>

#include "vuvir/shm/layout.h"
#include "vuvir/shm/listing.h"
#include "vuvir/shm/segment_view.h"

namespace tools {

// Text of --help shared by the registry subcommands.
extern const char kSegmentOptionHelp[];


// One live instance as listed.
struct ListedRow {
  int slot = -1;
  uint64_t owner = 0;
  vuvir::shm::ShownRow row;
};

// Says in one line on stderr why the registry cannot be used; returns 1.
int registryUnusable(vuvir::shm::ViewStatus status, const vuvir::shm::SegmentView& view,
                     const char* segment);

// The live rows at `now`, in slot order; returns how many.
int listRows(const vuvir::shm::Registry& seg, long long now,
             ListedRow (&out)[vuvir::shm::kSlotCount]);

// A name as the tool prints it, cleaned as every name is
// (vuvir/shm/name_text.h): never a control character or malformed UTF-8.
std::string printable(const char* name);
// Characters of UTF-8 text (continuation bytes take no column).
int characters(const std::string& text);
// `text` in exactly `columns` characters: padded with spaces, or cut to one
// less and ended with an ellipsis, so a table of names lines up whatever
// their alphabet.
std::string fitColumn(const std::string& text, int columns);

// Texts of a row as the instance list words them (mode names: liui::kModeNames).
std::string statusText(const vuvir::shm::ShownRow& r);   // "listening 40%", "staged", ...
std::string heardText(const vuvir::shm::ShownRow& r);    // "Percussive ?", "-"
std::string gainText(const vuvir::shm::ShownRow& r);     // "+3.5 dB" (gain + trim), "--"

}  // namespace tools
