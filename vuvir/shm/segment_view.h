// A look at an existing segment without joining it: maps the segment to read
// the instances' rows and to post commands, but never creates, replaces or
// removes it and never claims a slot. For tools that act like an editor of
// no instance of its own. It trusts a segment as a client does
// (object_check.h).
#pragma once

#include <cstdint>
#include <string>

#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>

#include "vuvir/shm/layout.h"

namespace vuvir::shm {

enum class ViewStatus {
  Ok,
  Missing,      // no segment: no instance has run since the system started
  NoAccess,     // exists, but this user may not open it
  Unfinished,   // too small, or its creator never finished setting it up
  OtherLayout,  // a segment of another layout version (see foundVersion)
  OtherOwner,   // another account's segment (see foundOwner): never used
  OpenToOthers, // this account's, but others may write it (see foundMode): never used
};

class SegmentView {
 public:
  explicit SegmentView(const char* segmentName = kSegmentName);
  SegmentView(const SegmentView&) = delete;
  SegmentView& operator=(const SegmentView&) = delete;

  // Maps the existing segment; `writable` is needed to post commands. Waits
  // briefly for a creator that is still setting it up, as a client would.
  ViewStatus attach(bool writable);
  void detach();

  Registry* seg = nullptr;    // set while attached
  uint32_t foundVersion = 0;  // the layout version found, for OtherLayout
  unsigned foundOwner = 0;    // the owner's user id, for OtherOwner
  unsigned foundMode = 0;     // the permission bits, for OpenToOthers

 private:
  std::string name_;
  boost::interprocess::shared_memory_object shm_;
  boost::interprocess::mapped_region region_;
};

}  // namespace vuvir::shm
