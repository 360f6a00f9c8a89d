// The test harness's own promise: a test process leaves no registry segment
// behind, whether it ends normally (its own, also those made under a name a
// fixture gave for a while) or is killed (removed by the next test process
// that starts), and it never takes the segments of a process that runs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "harness_segment.h"

namespace {

bool exists(const std::string& name) { return ::access(("/dev/shm/" + name).c_str(), F_OK) == 0; }

// Makes the object `name` as an instance would.
void make(const std::string& name) {
  const int fd = ::shm_open(("/" + name).c_str(), O_CREAT | O_RDWR, 0600);
  ASSERT_GE(fd, 0) << name;
  ::close(fd);
}

// Runs `body` in a child process and returns the child's pid once it has
// ended (exit code in `code`, -1 when killed).
template <class F>
pid_t inChild(F body, int& code) {
  int go[2];
  if (::pipe(go) != 0) std::abort();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(go[0]);
    body(go[1]);
    std::exit(0);  // exit handlers run, as when a test process ends
  }
  ::close(go[1]);
  char c;
  while (::read(go[0], &c, 1) > 0) {
  }
  ::close(go[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return pid;
}

}  // namespace

TEST(HarnessSegments, AProcessThatEndsRemovesWhatItMadeAndNothingOfOthers) {
  harness::Segment mine("parent");
  make(mine.name());
  int code = 0;
  const pid_t child = inChild(
      [](int done) {
        make(harness::segmentName("made"));
        {
          // A fixture gives later instances a name of its own for a while,
          // and a segment appears under it that nothing removes by hand.
          harness::Segment fixture("fixture");
          harness::JoinSegment join(fixture.name());
          const std::string leftover = std::string(fixture.name()) + "_leftover";
          make(leftover);
        }
        if (std::getenv(harness::kSegmentEnv) != std::string(harness::processSegment())) std::_Exit(3);
        make(harness::processSegment());
        ::close(done);
      },
      code);
  EXPECT_EQ(code, 0) << "the process's own segment is back after the fixture";
  int left = 0;
  harness::removeSegments([&](pid_t owner) {
    left += owner == child;
    return false;
  });
  EXPECT_EQ(left, 0) << "nothing named lil_test_" << child << "_... is left";
  EXPECT_TRUE(exists(mine.name())) << "a forked child never takes its parent's";
}

TEST(HarnessSegments, ThoseOfAKilledProcessGoWhenTheNextStarts) {
  int code = 0;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    const std::string n = harness::segmentName("killed");
    const int fd = ::shm_open(("/" + n).c_str(), O_CREAT | O_RDWR, 0600);
    (void)!::write(fds[1], n.c_str(), n.size());
    ::close(fds[1]);
    ::close(fd);
    ::pause();
    std::_Exit(0);
  }
  ::close(fds[1]);
  char buf[128] = {};
  ASSERT_GT(::read(fds[0], buf, sizeof buf - 1), 0);
  ::close(fds[0]);
  const std::string name = buf;
  // A running process's segments are its own.
  harness::removeSegmentsOfGoneProcesses();
  EXPECT_TRUE(exists(name));
  ::kill(child, SIGKILL);
  ::waitpid(child, &code, 0);
  ASSERT_TRUE(exists(name)) << "killed: no exit handler ran";
  harness::removeSegmentsOfGoneProcesses();
  EXPECT_FALSE(exists(name));
}

TEST(HarnessSegments, OnlyNamesOfTestProcessesAreOurs) {
  EXPECT_EQ(harness::segmentOwner("lil_test_123_editor_0"), 123);
  EXPECT_EQ(harness::segmentOwner("lil_test_x_editor_0"), 0);
  EXPECT_EQ(harness::segmentOwner("lil_test_123"), 0);
  EXPECT_EQ(harness::segmentOwner("oa_levelsinline"), 0);
  EXPECT_EQ(harness::segmentOwner("lil_remote_123"), 0);
}
