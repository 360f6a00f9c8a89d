// The levelsinline registry subcommands, run as a separate process against a
// test segment that instances of this process populate.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "shm_support.h"
#include "vuvir/shm/client.h"
#include "vuvir/shm/timing.h"

using namespace vuvir::shm;
using shmtest::RawMap;

namespace {

struct ToolRun {
  int rc = -1;
  std::string out;  // stdout and stderr together
};

// `env`: variable assignments put before the command.
ToolRun tool(const std::string& args, const std::string& env = "") {
  ToolRun r;
  const std::string cmd = env + LIL_TOOL + " " + args + " 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = ::pclose(p);
  r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

bool has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// A beat as far ahead as a live slot's may be: the rows stay live for 20 s
// however slowly the tool starts.
long long liveBeat() { return shmtest::nowSeconds() + kLiveSlotAge; }

// Instances of this process with published rows; a beat far in the past
// makes one stale.
class Fleet {
 public:
  explicit Fleet(const char* name) : name_(name) {}
  Slot& add(const char* trackName, const TrackInfo& base, long long beat) {
    clients_.push_back(std::make_unique<Client>(name_));
    Client& c = *clients_.back();
    EXPECT_TRUE(c.open(shmtest::nowSeconds()));
    TrackInfo t = base;
    std::strncpy(t.name, trackName, sizeof t.name - 1);
    Slot& s = c.seg->slots[c.slot];
    s.info.write(t);
    s.beat = beat;
    return s;
  }

 private:
  const char* name_;
  std::vector<std::unique_ptr<Client>> clients_;
};

}  // namespace

TEST(ShmTool, MissingAndUnusableRegistries) {
  harness::Segment name("tool_missing");
  const std::string seg = std::string(" --segment ") + name.name();
  for (const char* sub : {"instances", "instances --json", "capture-all", "cancel-all", "revert-all",
                          "redo-all", "lock-all", "unlock-all"}) {
    ToolRun r = tool(sub + seg);
    EXPECT_EQ(r.rc, 1) << sub;
    EXPECT_TRUE(has(r.out, "no instances: the registry")) << sub << ": " << r.out;
  }
  EXPECT_FALSE(name.exists()) << "the tool never creates the segment";

  {
    RawMap raw(name.name(), kSegmentSize);
    raw.reg().magic = kMagic;
    raw.reg().ready = kMagic;
    raw.reg().headerVersion = 1;
    raw.reg().version = 3;
  }
  ToolRun r = tool("instances" + seg);
  EXPECT_EQ(r.rc, 1);
  EXPECT_TRUE(has(r.out, "layout version 3")) << r.out;
  r = tool("capture-all" + seg);
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(RawMap(name.name()).reg().captureAllGen, 0u);

  // A segment of another account, or one others may write, is never used:
  // one clear line, and nothing is written.
  struct Refused {
    mode_t mode;
    uid_t owner;
    const char* says;
  } refused[] = {
      {0666, ::geteuid(), "other users may write it (mode 0666)"},
      {0644, 65534, "belongs to another user (uid 65534)"},
  };
  for (const Refused& f : refused) {
    if (f.owner != ::geteuid() && ::geteuid() != 0) continue;  // only root can give it away
    harness::Segment other("tool_other");
    {
      RawMap raw(other.name(), kSegmentSize);
      raw.reg().magic = raw.reg().ready = kMagic;
      raw.reg().headerVersion = kHeaderVersion;
      raw.reg().version = kLayoutVersion;
    }
    const std::string path = std::string("/dev/shm/") + other.name();
    ASSERT_EQ(::chmod(path.c_str(), f.mode), 0);
    ASSERT_EQ(::chown(path.c_str(), f.owner, f.owner), 0);
    for (const char* sub : {"instances", "capture-all"}) {
      r = tool(std::string(sub) + " --segment " + other.name());
      EXPECT_EQ(r.rc, 1) << sub;
      EXPECT_TRUE(has(r.out, f.says)) << sub << ": " << r.out;
    }
    EXPECT_EQ(RawMap(other.name()).reg().captureAllGen, 0u);
  }

  harness::Segment empty("tool_empty");
  Client d(empty.name());
  ASSERT_TRUE(d.open(shmtest::nowSeconds()));
  r = tool(std::string("instances --segment ") + empty.name());
  EXPECT_EQ(r.rc, 1);
  EXPECT_TRUE(has(r.out, "no live instances")) << r.out;

  for (const char* bad : {"instances --bogus", "capture-all extra", "instances --segment",
                          "lock-all --segment a/b"}) {
    EXPECT_EQ(tool(bad).rc, 2) << bad;
  }
  for (const char* sub : {"instances", "capture-all", "cancel-all", "revert-all", "redo-all",
                          "lock-all", "unlock-all"}) {
    r = tool(std::string(sub) + " --help");
    EXPECT_EQ(r.rc, 0) << sub;
    EXPECT_TRUE(has(r.out, "--segment NAME")) << sub;
  }
}

// LEVELSINLINE_SEGMENT set to something that is not a segment name is
// refused as --segment refuses it, never taken for the machine's segment;
// --segment, or --help, goes ahead.
TEST(ShmTool, AnInvalidSegmentOverrideIsRefused) {
  harness::Segment name("tool_env");
  for (const std::string& bad : std::vector<std::string>{"../x", "a b", "", std::string(65, 's'), "s\xC3\xA9q"}) {
    const std::string env = "LEVELSINLINE_SEGMENT='" + bad + "' ";
    for (const char* sub : {"instances", "capture-all", "lock-all", "send 0 lock", "play b.vst3 in.wav"}) {
      const ToolRun r = tool(sub, env);
      EXPECT_EQ(r.rc, 2) << bad << " " << sub << ": " << r.out;
      EXPECT_TRUE(has(r.out, "LEVELSINLINE_SEGMENT")) << r.out;
    }
    EXPECT_EQ(tool(std::string("instances --segment ") + name.name(), env).rc, 1) << "no such segment";
    EXPECT_EQ(tool("instances --help", env).rc, 0);
  }
}

TEST(ShmTool, ListsLiveInstancesAsTheEditorShowsThem) {
  harness::Segment name("tool_list");
  const long long future = liveBeat();
  Fleet fleet(name.name());
  TrackInfo kick;
  kick.mode = 1;
  kick.hasResult = 1;
  kick.heard = 1;
  kick.stagedAs = 1;
  kick.gainDb = 3.0f;
  kick.trimDb = 0.5f;
  kick.closeCall = 1;
  fleet.add("Kick", kick, future);
  TrackInfo vox;
  vox.mode = 7;  // shown as Sustained
  vox.capture = 1;
  vox.progress = 0.404f;
  vox.locked = 1;
  fleet.add("Vox \xC3\xA9", vox, future);
  fleet.add("Gone", kick, 1000);  // silent for years: not listed
  TrackInfo pad;
  pad.hasResult = 1;
  pad.peakHeld = 1;
  pad.heard = 2;
  pad.stagedAs = 2;
  pad.gainDb = -0.03f;
  fleet.add("Pad", pad, future);
  // Gain plus trim is summed in float, as the editor's list sums it: 0.25
  // exactly, which prints as +0.2 (a double sum would be just above 0.25).
  TrackInfo bass;
  bass.hasResult = 1;
  bass.heard = 2;
  bass.gainDb = 0.15f;
  bass.trimDb = 0.1f;
  fleet.add("Bass", bass, future);
  // 34 characters in 36 bytes: cut to the widest the column gets.
  fleet.add("\xC3\x9C" "berlange Spur f\xC3\xBCr Gesang und Chor", TrackInfo{}, future);

  const std::string seg = std::string(" --segment ") + name.name();
  ToolRun r = tool("instances" + seg);
  ASSERT_EQ(r.rc, 0) << r.out;
  // A segment of its own is named; only the machine's is "this machine".
  EXPECT_TRUE(has(r.out, (std::string("5 instances in the registry '") + name.name() + "'").c_str())) << r.out;
  EXPECT_FALSE(has(r.out, "this machine")) << r.out;
  EXPECT_TRUE(has(r.out, "Kick")) << r.out;
  EXPECT_TRUE(has(r.out, "Percussive  staged")) << r.out;
  EXPECT_TRUE(has(r.out, "Percussive ?")) << r.out;
  EXPECT_TRUE(has(r.out, "+3.5 dB")) << r.out;
  EXPECT_TRUE(has(r.out, "listening 40%")) << r.out;
  EXPECT_TRUE(has(r.out, "locked")) << r.out;
  EXPECT_TRUE(has(r.out, "staged (peak held)")) << r.out;
  EXPECT_TRUE(has(r.out, "+0.0 dB")) << r.out;
  EXPECT_TRUE(has(r.out, "+0.2 dB")) << r.out;
  EXPECT_FALSE(has(r.out, "+0.3 dB")) << r.out;
  EXPECT_FALSE(has(r.out, "Gone")) << r.out;
  // Columns line up by characters: the mode of "Vox Ã©" starts where Kick's does.
  auto modeColumn = [&](const char* name) {
    const std::size_t at = r.out.find(name);
    if (at == std::string::npos) return std::size_t{0};
    const std::size_t line = r.out.rfind('\n', at) + 1, mode = r.out.find_first_not_of(' ', r.out.find("  ", at));
    std::size_t chars = 0;
    for (std::size_t i = line; i < mode; ++i)
      if ((static_cast<unsigned char>(r.out[i]) & 0xC0) != 0x80) ++chars;
    return chars;
  };
  EXPECT_EQ(modeColumn("Kick"), 4u + 2 + 24 + 2) << r.out;
  EXPECT_EQ(modeColumn("Vox \xC3\xA9"), modeColumn("Kick")) << r.out;
  EXPECT_EQ(modeColumn("\xC3\x9C" "berlange Spur f\xC3\xBCr Gesa\xE2\x80\xA6"), modeColumn("Kick")) << r.out;

  r = tool("instances --json" + seg);
  ASSERT_EQ(r.rc, 0) << r.out;
  EXPECT_TRUE(has(r.out, "{\"slot\": 0, \"name\": \"Kick\", \"mode\": 1, \"status\": \"staged\""))
      << r.out;
  EXPECT_TRUE(has(r.out, "\"gainDb\": 3, \"trimDb\": 0.5")) << r.out;
  EXPECT_TRUE(has(r.out, "{\"slot\": 1, \"name\": \"Vox \xC3\xA9\", \"mode\": 2, "
                         "\"status\": \"listening 40%\", \"capture\": 1, \"progress\": 0.404"))
      << r.out;
  EXPECT_TRUE(has(r.out, "{\"slot\": 3, \"name\": \"Pad\"")) << r.out;
  EXPECT_FALSE(has(r.out, "Gone")) << r.out;
}

TEST(ShmTool, SendSaysWhatALockedTrackWouldIgnore) {
  harness::Segment name("tool_locked");
  Fleet fleet(name.name());
  TrackInfo locked;
  locked.locked = 1;
  Slot& drums = fleet.add("Drums", locked, liveBeat());
  const std::string seg = std::string(" --segment ") + name.name();
  const struct {
    const char* action;
    int rc;
  } cases[] = {
      {"capture", 1}, {"revert", 1}, {"mode percussive", 1},                   // ignored when locked
      {"cancel", 0},  {"rename Kit", 0}, {"unlock", 0}, {"lock", 0},          // taken
  };
  for (const auto& c : cases) {
    const uint64_t cmd = drums.cmd;
    const ToolRun r = tool(std::string("send Drums ") + c.action + seg);
    EXPECT_EQ(r.rc, c.rc) << c.action << ": " << r.out;
    if (c.rc != 0) {
      EXPECT_TRUE(has(r.out, "slot 0 (Drums) is locked")) << r.out;
      EXPECT_EQ(drums.cmd, cmd) << c.action << " was sent";
    }
  }
}

TEST(ShmTool, JsonStaysValidWhateverBytesAForeignRecordHolds) {
  harness::Segment name("tool_bytes");
  Fleet fleet(name.name());
  // Records are written by other processes, possibly other builds: a name
  // cut inside a character, stray bytes, overlong and surrogate forms,
  // control characters (C0, C1, bidi overrides), quotes. Malformed bytes
  // show as U+FFFD, control characters are dropped.
  const struct {
    const char* bytes;
    const char* shown;
  } names[] = {
      {"Bass \xC3", "Bass \xEF\xBF\xBD"},
      {"\xFF\xFEx", "\xEF\xBF\xBD\xEF\xBF\xBDx"},
      {"a\x01\"b\\", "a\\\"b\\\\"},
      {"\xC0\xAFq\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBDq\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\x1B]0;t\x07\xC2\x9B" "2J\xE2\x80\xAEz", "]0;t2Jz"},
  };
  for (const auto& n : names) {
    Slot& s = fleet.add("", TrackInfo{}, liveBeat());
    TrackInfo t{};
    std::memcpy(t.name, n.bytes, std::strlen(n.bytes));
    s.info.write(t);
  }
  ToolRun r = tool(std::string("instances --json --segment ") + name.name());
  ASSERT_EQ(r.rc, 0) << r.out;
  for (const auto& n : names) {
    EXPECT_TRUE(has(r.out, (std::string("\"name\": \"") + n.shown + "\",").c_str())) << r.out;
  }
  EXPECT_FALSE(has(r.out, "\xC3\"")) << r.out;

  // The table never carries a control character to the terminal.
  r = tool(std::string("instances --segment ") + name.name());
  ASSERT_EQ(r.rc, 0) << r.out;
  EXPECT_TRUE(has(r.out, "]0;t2Jz")) << r.out;
  for (std::size_t i = 0; i < r.out.size(); ++i) {
    const auto c = static_cast<unsigned char>(r.out[i]);
    const bool c1 = c == 0xC2 && i + 1 < r.out.size() && (static_cast<unsigned char>(r.out[i + 1]) & 0xE0) == 0x80;
    EXPECT_FALSE((c < 0x20 && c != '\n') || c == 0x7F || c1) << "byte " << i << " of\n" << r.out;
  }
}

TEST(ShmTool, GroupActionsWriteWhatTheEditorsButtonsWrite) {
  harness::Segment name("tool_group");
  const long long future = liveBeat();
  Fleet fleet(name.name());
  TrackInfo staged;
  staged.hasResult = 1;
  staged.inGroup = 1;
  staged.groupApplied = 1;
  Slot& a = fleet.add("A", staged, future);
  TrackInfo locked;
  locked.locked = 1;
  Slot& b = fleet.add("B", locked, future);
  Slot& gone = fleet.add("Gone", staged, 1000);
  RawMap raw(name.name());
  Registry& r = raw.reg();
  const std::string seg = std::string(" --segment ") + name.name();

  const long long before = shmtest::nowSeconds();
  ToolRun run = tool("capture-all" + seg);
  EXPECT_EQ(run.rc, 0) << run.out;
  EXPECT_EQ(r.captureAllGen, 1u);
  EXPECT_GE(r.captureAllTime, before);
  EXPECT_LE(r.captureAllTime, shmtest::nowSeconds());

  // Nobody listens: Cancel all is not offered.
  run = tool("cancel-all" + seg);
  EXPECT_EQ(run.rc, 1);
  EXPECT_EQ(r.cancelAllGen, 0u);
  TrackInfo listening = staged;
  listening.capture = 1;
  a.info.write(listening);
  EXPECT_EQ(tool("cancel-all" + seg).rc, 0);
  EXPECT_EQ(r.cancelAllGen, 1u);

  // A holds the group's capture: the button reads "Revert all".
  EXPECT_EQ(tool("redo-all" + seg).rc, 1);
  EXPECT_EQ(r.revertAllGen, 0u);
  EXPECT_EQ(tool("revert-all" + seg).rc, 0);
  EXPECT_EQ(r.revertAllGen, 1u);
  EXPECT_EQ(r.revertAllBatch, 1u);
  EXPECT_EQ(r.revertAllApplied, 0u);
  // Once every track is back, the button reads "Redo all".
  TrackInfo reverted = staged;
  reverted.groupApplied = 0;
  a.info.write(reverted);
  EXPECT_EQ(tool("revert-all" + seg).rc, 1);
  EXPECT_EQ(tool("redo-all" + seg).rc, 0);
  EXPECT_EQ(r.revertAllGen, 2u);
  EXPECT_EQ(r.revertAllApplied, 1u);

  // Lock all / Unlock all reach every listed instance through its lockCmd
  // (each claim stepped the words on once).
  const uint64_t claimed = uint64_t{1} << 32;
  EXPECT_EQ(tool("lock-all" + seg).rc, 0);
  EXPECT_EQ(a.lockCmd, nextCommandWord(claimed, Cmd::Lock, 1));
  EXPECT_EQ(b.lockCmd, nextCommandWord(claimed, Cmd::Lock, 1));
  EXPECT_EQ(gone.lockCmd, claimed);
  EXPECT_EQ(tool("unlock-all" + seg).rc, 0);
  EXPECT_EQ(a.lockCmd, (uint64_t{3} << 32) | 0x500);
  EXPECT_EQ(a.cmd, claimed);

  // Everything locked: Capture all reaches nobody, and a locked group is not offered.
  a.info.write(locked);
  EXPECT_EQ(tool("capture-all" + seg).rc, 1);
  EXPECT_EQ(r.captureAllGen, 1u);
  EXPECT_EQ(tool("revert-all" + seg).rc, 1);
  EXPECT_EQ(r.revertAllGen, 2u);
}
