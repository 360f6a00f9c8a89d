/*
 * Opens a named shared segment, checks its owner and permissions, maps it, and sets `seg` only
 * once the layout version and the creator's ready word have passed. An attach drops the previous
 * mapping first, and a failed one leaves nothing mapped.
 */
#include "vuvir/shm/segment_view.h"

#include <utility>

#include <boost/interprocess/exceptions.hpp>

#include "vuvir/shm/creator_wait.h"
#include "vuvir/shm/object_check.h"

namespace bip = boost::interprocess;

namespace vuvir::shm {

SegmentView::SegmentView(const char* segmentName)
    : name_(segmentName ? segmentName : kSegmentName) {}

// The found* fields are kept, so a caller can still report them after a failed attach.
void SegmentView::detach() {
  seg = nullptr;
  try {
    bip::mapped_region empty;
    // The old mapping moves into the local and is released when the block ends.
    region_.swap(empty);
    bip::shared_memory_object none;
    shm_.swap(none);
  } catch (...) {
  }
}

ViewStatus SegmentView::attach(bool writable) {
  detach();
  const bip::mode_t mode = writable ? bip::read_write : bip::read_only;
  try {
    bip::shared_memory_object obj(bip::open_only, name_.c_str(), mode);
    ObjectFacts facts;
    // The facts come from the opened handle, not the name, so the object checked is the one mapped
    // below.
    if (!factsOf(obj.get_mapping_handle().handle, facts)) return ViewStatus::Unfinished;
    foundOwner = static_cast<unsigned>(facts.owner);
    foundMode = static_cast<unsigned>(facts.mode);
    switch (trustOf(facts)) {
      case Trust::Ours: break;
      case Trust::OtherOwner: return ViewStatus::OtherOwner;
      case Trust::OthersMayWrite: return ViewStatus::OpenToOthers;
    }
    if (facts.size < 64) return ViewStatus::Unfinished;
    shm_ = std::move(obj);
    bip::mapped_region r(shm_, mode, 0, mapLength(facts));
    region_ = std::move(r);
  } catch (const bip::interprocess_exception& e) {
    detach();
    if (e.get_error_code() == bip::not_found_error) return ViewStatus::Missing;
    if (e.get_error_code() == bip::security_error) return ViewStatus::NoAccess;
    return ViewStatus::Unfinished;
  } catch (...) {
    detach();
    return ViewStatus::Unfinished;
  }
  if (region_.get_size() < 64) {
    detach();
    return ViewStatus::Unfinished;
  }
  auto* reg = static_cast<Registry*>(region_.get_address());
  if (!waitForCreatorWord(reg->magic)) {
    detach();
    return ViewStatus::Unfinished;
  }
  foundVersion = loadWord(reg->version);
  if (foundVersion != kLayoutVersion) {
    detach();
    return ViewStatus::OtherLayout;
  }
  // Full size is tested only after the version, so a smaller segment of another layout gives
  // OtherLayout, not Unfinished.
  if (region_.get_size() < kSegmentSize || !waitForCreatorWord(reg->ready)) {
    detach();
    return ViewStatus::Unfinished;
  }
  seg = reg;
  return ViewStatus::Ok;
}

}  // namespace vuvir::shm
