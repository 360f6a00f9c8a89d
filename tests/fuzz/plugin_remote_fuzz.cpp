// libFuzzer target over the instance's registry step: the input overwrites
// the header and the slots of its test segment (generations, times, command
// words, rename messages, owners, beats: anything another process or a
// damaged segment could leave there), then one idle step runs. It must never
// crash or hang, and it may change only the segment's last beat and slots it
// owns afterwards (the one it held, or one it claimed).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "plugin_fixture.h"
#include "vuvir/shm/layout.h"

namespace {

LevelsInLine& instance() {
  static LevelsInLine* p = [] {
    LevelsInLine* q = plugtest::makeInstance();
    auto ui = q->LockUI();
    q->OnIdle();
    return q;
  }();
  return *p;
}

void check(bool ok) {
  if (!ok) std::abort();
}

// The header words an instance identifies the segment by stay as they are;
// everything after them is the input's.
constexpr std::size_t kFirstFuzzed = offsetof(vuvir::shm::Registry, lastBeat);

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  instance();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LevelsInLine& p = instance();
  const vuvir::shm::Client& c = p.registryClient();
  if (!c.opened || !c.seg) return 0;
  auto* bytes = reinterpret_cast<uint8_t*>(c.seg);
  const std::size_t n = std::min(size, vuvir::shm::kSegmentSize - kFirstFuzzed);
  std::memcpy(bytes + kFirstFuzzed, data, n);

  const std::vector<uint8_t> before(bytes, bytes + vuvir::shm::kSegmentSize);
  {
    auto ui = p.LockUI();
    p.OnIdle();
    (void)p.snapshot();
  }

  const vuvir::shm::Registry& after = *c.seg;
  for (int k = 0; k < vuvir::shm::kSlotCount; ++k) {
    const std::size_t at = offsetof(vuvir::shm::Registry, slots) + k * sizeof(vuvir::shm::Slot);
    if (std::memcmp(before.data() + at, bytes + at, sizeof(vuvir::shm::Slot)) != 0) {
      check(c.token != 0 && vuvir::shm::loadWord(after.slots[k].owner) == c.token);
    }
  }
  const std::size_t beatAt = offsetof(vuvir::shm::Registry, lastBeat);
  check(std::memcmp(before.data(), bytes, beatAt) == 0);
  const std::size_t headerRest = beatAt + sizeof(int64_t);
  check(std::memcmp(before.data() + headerRest, bytes + headerRest,
                    offsetof(vuvir::shm::Registry, slots) - headerRest) == 0);
  return 0;
}
