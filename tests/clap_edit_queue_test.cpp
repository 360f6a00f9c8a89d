// The editor's edits on their way to a CLAP host that takes none for a long
// drag (Qtractor neither processes nor flushes while stopped and not
// monitoring): the host still ends on the value the user left, inside one
// gesture, however few events it takes a call.
#include <gtest/gtest.h>

#include <vector>

#include "iplug/detail/clap_edit_queue.h"

using iplug::detail::ClapEditQueue;

namespace {

using Edit = ClapEditQueue::Edit;

// What a host that takes at most `perCall` events a call gets over calls.
std::vector<Edit> drained(ClapEditQueue& q, int perCall) {
  std::vector<Edit> got;
  for (int call = 0; call < 10000; ++call) {
    int room = perCall;
    const size_t before = got.size();
    q.drain([&](const Edit& e) {
      if (room == 0) return false;
      --room;
      got.push_back(e);
      return true;
    });
    if (got.size() == before) break;
  }
  return got;
}

TEST(ClapEditQueue, ALongDragNobodyTakesEndsOnItsLastValue) {
  constexpr int kValues = 3000;  // well over what the queue holds
  const double last = double(kValues - 1) / kValues;
  for (const int perCall : {100000, 3, 1}) {
    SCOPED_TRACE(perCall);
    ClapEditQueue q;
    ASSERT_TRUE(q.push({ClapEditQueue::kBegin, 2, 0}));
    for (int i = 0; i < kValues; ++i) ASSERT_TRUE(q.push({ClapEditQueue::kValue, 2, double(i) / kValues}));
    ASSERT_TRUE(q.push({ClapEditQueue::kEnd, 2, 0}));
    const std::vector<Edit> got = drained(q, perCall);
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got.front().kind, ClapEditQueue::kBegin);
    EXPECT_EQ(got.back().kind, ClapEditQueue::kEnd);
    EXPECT_EQ(got[got.size() - 2].kind, ClapEditQueue::kValue);
    EXPECT_EQ(got[got.size() - 2].normalized, last) << "the host ends on an old value";
    for (size_t i = 2; i + 1 < got.size(); ++i) EXPECT_GE(got[i].normalized, got[i - 1].normalized) << i;

    // Taken, the queue is as new: the next drag goes through whole.
    ASSERT_TRUE(q.push({ClapEditQueue::kBegin, 2, 0}));
    ASSERT_TRUE(q.push({ClapEditQueue::kValue, 2, 0.25}));
    ASSERT_TRUE(q.push({ClapEditQueue::kEnd, 2, 0}));
    const std::vector<Edit> next = drained(q, perCall);
    ASSERT_EQ(next.size(), 3u);
    EXPECT_EQ(next[1].normalized, 0.25);
  }
}

}  // namespace
