#include "ui/editor/frame_heap.h"

#include <atomic>
#include <cstdlib>

void keepHeapForFrames() {
#ifdef __GLIBC__
  static std::atomic<bool> done{false};
  if (done.exchange(true)) return;
  constexpr std::size_t kBytes = std::size_t{16} << 20;
  // Written to, so the pair is not optimised away; only one page is touched.
  char* volatile block = static_cast<char*>(std::malloc(kBytes));
  if (block) block[0] = 1;
  std::free(block);
#endif
}
