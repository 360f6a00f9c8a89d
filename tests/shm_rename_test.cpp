// Renames between processes, and the text rule both ends apply.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "shm_support.h"
#include "vuvir/shm/client.h"
#include "vuvir/shm/name_text.h"

using namespace vuvir::shm;
using shmtest::Children;
using shmtest::Pipe;
using shmtest::RawMap;

namespace {

const long long kT0 = 1'700'000'000;

struct Bytes {
  char text[kNameBytes] = {};
  Bytes(const char* s, std::size_t n) { std::memcpy(text, s, n); }
};

}  // namespace

TEST(ShmNameText, ValidationTable) {
  struct Case {
    const char* what;
    Bytes bytes;
    bool valid;
  };
  const std::string full39(39, 'a');
  const Case cases[] = {
      {"empty", Bytes("", 0), true},
      {"ascii", Bytes("Kick In", 7), true},
      {"39 ascii bytes", Bytes(full39.data(), 39), true},
      {"two-, three-, four-byte characters", Bytes("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB8", 9), true},
      {"tab", Bytes("a\tb", 3), false},
      {"newline", Bytes("a\nb", 3), false},
      {"DEL", Bytes("a\x7F", 2), false},
      {"stray continuation byte", Bytes("a\x80z", 3), false},
      {"lead byte 11111xxx", Bytes("\xF8\x80\x80\x80\x80", 5), false},
      {"lead without its continuation", Bytes("\xE2\x82z", 3), false},
      {"character cut by the terminating NUL", Bytes("ab\xC3", 3), false},
      {"U+00A0, U+D7FF, U+E000, U+202F, U+10FFFF", Bytes("\xC2\xA0\xED\x9F\xBF\xEE\x80\x80\xE2\x80\xAF\xF4\x8F\xBF\xBF", 16), true},
      {"overlong '/' (C0 AF)", Bytes("\xC0\xAF", 2), false},
      {"overlong three-byte (E0 80 AF)", Bytes("\xE0\x80\xAF", 3), false},
      {"overlong four-byte (F0 80 80 AF)", Bytes("\xF0\x80\x80\xAF", 4), false},
      {"surrogate U+D800", Bytes("\xED\xA0\x80", 3), false},
      {"above U+10FFFF", Bytes("\xF4\x90\x80\x80", 4), false},
      {"lead F5", Bytes("\xF5\x80\x80\x80", 4), false},
      {"lead FF", Bytes("a\xFF", 2), false},
      {"ESC", Bytes("\x1B[2J", 4), false},
      {"C1 U+0085", Bytes("a\xC2\x85", 3), false},
      {"C1 U+009B (CSI)", Bytes("\xC2\x9B" "2J", 4), false},
      {"line separator U+2028", Bytes("a\xE2\x80\xA8", 4), false},
      {"right-to-left override U+202E", Bytes("\xE2\x80\xAEtxt", 6), false},
      {"left-to-right embedding U+202A", Bytes("\xE2\x80\xAA", 3), false},
      {"first strong isolate U+2068", Bytes("\xE2\x81\xA8", 3), false},
      {"pop directional isolate U+2069", Bytes("\xE2\x81\xA9", 3), false},
  };
  for (const Case& c : cases) EXPECT_EQ(validName(c.bytes.text), c.valid) << c.what;

  char noNul[kNameBytes];
  std::memset(noNul, 'a', sizeof noNul);
  EXPECT_FALSE(validName(noNul)) << "no NUL inside the 40 bytes";
  // A character whose last byte would be byte 39 cannot have its NUL inside.
  char atEnd[kNameBytes];
  std::memset(atEnd, 'a', sizeof atEnd);
  std::memcpy(atEnd + 38, "\xC3\xA9", 2);
  EXPECT_FALSE(validName(atEnd));
}

// Any bytes made into a name: control characters dropped, each malformed
// sequence one U+FFFD, cut at a whole character; the result always valid.
TEST(ShmNameText, CleaningTable) {
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  struct Case {
    std::string bytes, clean;
  } cases[] = {
      {"Kick In", "Kick In"},
      {"Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x8E\xB8", "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x8E\xB8"},
      {"\x1B[31mRed\x07\t\x7F", "[31mRed"},
      {"a\xC2\x9B" "b\xC2\x85" "c\xE2\x80\xAE" "d\xE2\x81\xA6" "e\xE2\x80\xA8", "abcde"},
      {"\xC0\xAF", r + r},
      {"\xED\xA0\x80x", r + r + r + "x"},
      {"\xF4\x90\x80\x80", r + r + r + r},
      {"\xE2\x82z", r + "z"},                       // a lead and one continuation: replaced as one
      {"\xF0\x9F\x8E", r},                           // a four-byte character cut short
      {"\xF5\xFF\x80", r + r + r},
      {std::string(37, 'a') + "\xFF", std::string(37, 'a')},  // U+FFFD would not fit whole
      {std::string(36, 'a') + "\xFF", std::string(36, 'a') + r},
      {std::string("ab\0\xFF", 4), "ab"},               // up to the NUL
  };
  for (const auto& c : cases) {
    char out[kNameBytes];
    cleanName(c.bytes.data(), c.bytes.size(), out);
    EXPECT_EQ(std::string(out), c.clean) << c.bytes;
    EXPECT_TRUE(validName(out)) << c.bytes;
    EXPECT_EQ(cleanName(c.bytes).rfind(c.clean, 0), 0u) << "the unlimited form starts alike: " << c.bytes;
  }
  EXPECT_EQ(cleanName(std::string(50, 'x') + "\x01"), std::string(50, 'x')) << "no limit on a host's name";
}

TEST(ShmNameText, CutKeepsAtMost39Bytes) {
  char out[kNameBytes];
  const std::string long45(45, 'x');
  cutName(long45.c_str(), out);
  EXPECT_EQ(std::strlen(out), 39u);
  EXPECT_EQ(out[39], 0);
  cutName(nullptr, out);
  EXPECT_EQ(out[0], 0);
  cutName("Bass", out);
  EXPECT_STREQ(out, "Bass");
  EXPECT_EQ(out[5], 0);
  // The whole-character cut: a name of 2-, 3- and 4-byte characters that
  // would be cut in one keeps only whole ones, and stays valid text.
  struct Case {
    std::string name;
    size_t kept;
  } cases[] = {
      {std::string(38, 'a') + "\xC3\xA9" + "b", 38},          // e-acute across the cut
      {std::string(37, 'a') + "\xE2\x99\xAA" + "b", 37},      // a note across it
      {std::string(36, 'a') + "\xF0\x9F\x8E\xB8", 36},          // a guitar, 4 bytes
      {std::string(35, 'a') + "\xF0\x9F\x8E\xB8", 39},          // ends exactly at 39
      {std::string(13, 'x') + std::string(13, 'y') + "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 38},
  };
  for (const auto& c : cases) {
    cutNameWhole(c.name.c_str(), out);
    EXPECT_EQ(std::strlen(out), c.kept) << c.name;
    EXPECT_TRUE(validName(out)) << c.name;
  }
}

TEST(ShmRename, AcrossProcesses) {
  harness::Segment name("rename");
  Children kids;
  Pipe target, sent, answers, more;

  Client receiver(name.name());
  ASSERT_TRUE(receiver.open(kT0));
  char out[kNameBytes];
  EXPECT_FALSE(receiver.takeRename(out)) << "nothing sent yet";

  kids.start([&] {
    int32_t slot = -1;
    uint64_t owner = 0;
    if (!target.receive(slot) || !target.receive(owner)) return 1;
    Client sender(name.name());
    if (!sender.open(kT0)) return 2;
    const std::string ascii45 = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHI";
    char r[6];
    // 45 ASCII bytes: sent, cut to 39.
    r[0] = sender.sendRename(slot, owner, ascii45.c_str(), kT0);
    // 38 ASCII bytes and a two-byte character: the cut splits it, not sent.
    const std::string split = std::string(38, 'b') + "\xC3\xA9";
    r[1] = sender.sendRename(slot, owner, split.c_str(), kT0);
    // Text the receiver would reject is not sent either.
    r[2] = sender.sendRename(slot, owner, "tab\there", kT0);
    // A token that no longer holds the slot: refused.
    r[3] = sender.sendRename(slot, owner ^ 1, "Wrong", kT0);
    r[4] = sender.sendRename(64, owner, "Nowhere", kT0);
    r[5] = sender.sendRename(slot, owner, nullptr, kT0);
    answers.send(r);
    sent.signal();
    // Two renames before the receiver polls again.
    if (!more.wait()) return 3;
    bool a = sender.sendRename(slot, owner, "First", kT0);
    bool b = sender.sendRename(slot, owner, "Snare \xC3\xA9t\xC3\xA9", kT0);
    answers.send(static_cast<char>(a && b));
    return 0;
  });
  target.send(receiver.slot.load());
  target.send(receiver.token);
  ASSERT_TRUE(sent.wait());
  char r[6];
  ASSERT_TRUE(answers.receive(r));
  EXPECT_TRUE(r[0]);
  EXPECT_FALSE(r[1]);
  EXPECT_FALSE(r[2]);
  EXPECT_FALSE(r[3]);
  EXPECT_FALSE(r[4]);
  EXPECT_FALSE(r[5]);

  ASSERT_TRUE(receiver.takeRename(out));
  EXPECT_STREQ(out, "0123456789abcdefghijklmnopqrstuvwxyzABC");
  EXPECT_FALSE(receiver.takeRename(out)) << "each message is taken once";

  more.signal();
  char both = 0;
  ASSERT_TRUE(answers.receive(both));
  EXPECT_TRUE(both);
  ASSERT_TRUE(receiver.takeRename(out));
  EXPECT_STREQ(out, "Snare \xC3\xA9t\xC3\xA9");
  EXPECT_FALSE(receiver.takeRename(out));
  for (int code : kids.finish()) EXPECT_EQ(code, 0);
}

// Messages that a foreign writer put into the box: the receiver checks them
// too, drops an invalid one for good and still takes the next.
TEST(ShmRename, ReceiverRejectsInvalidText) {
  harness::Segment name("rename_bad");
  Client receiver(name.name());
  ASSERT_TRUE(receiver.open(kT0));
  RawMap raw(name.name());
  Slot& s = raw.reg().slots[receiver.slot];
  auto deliver = [&](const char* bytes, std::size_t n) {
    NameMsg m;
    std::memcpy(m.text, bytes, n);
    s.rename.write(m);
    s.renameGen += 1;
  };
  char out[kNameBytes];
  const char* bad[] = {"a\tb", "a\x7F", "a\x80", "ok", "\xC0\xAF", "\xE2\x80\xAEx"};
  deliver(bad[0], 3);
  EXPECT_FALSE(receiver.takeRename(out));
  deliver(bad[1], 2);
  EXPECT_FALSE(receiver.takeRename(out));
  deliver(bad[2], 2);
  EXPECT_FALSE(receiver.takeRename(out));
  deliver(bad[4], 2);  // overlong
  EXPECT_FALSE(receiver.takeRename(out));
  deliver(bad[5], 4);  // a bidi override
  EXPECT_FALSE(receiver.takeRename(out));
  // A sequence cut off at byte 39: the receiver forces byte 39 to 0 first.
  char cut[kNameBytes];
  std::memset(cut, 'c', sizeof cut);
  std::memcpy(cut + 38, "\xC3\xA9", 2);
  deliver(cut, sizeof cut);
  EXPECT_FALSE(receiver.takeRename(out));
  EXPECT_FALSE(receiver.takeRename(out)) << "dropped for good, not retried";
  deliver(bad[3], 2);
  ASSERT_TRUE(receiver.takeRename(out));
  EXPECT_STREQ(out, "ok");
  // A message whose box is being written is left for the next call.
  s.rename.seq |= 1;
  s.renameGen += 1;
  EXPECT_FALSE(receiver.takeRename(out));
  s.rename.seq += 1;
  EXPECT_TRUE(receiver.takeRename(out));
}

TEST(ShmRename, RenameLockAndClaimedSlots) {
  harness::Segment name("rename_lock");
  Client receiver(name.name()), sender(name.name());
  ASSERT_TRUE(receiver.open(kT0));
  ASSERT_TRUE(sender.open(kT0));
  RawMap raw(name.name());
  Slot& s = raw.reg().slots[receiver.slot];
  const int k = receiver.slot;

  const uint64_t claimed = s.renameGen;
  s.renameLock = kT0 - 2;  // another writer took it 2 s ago
  EXPECT_FALSE(sender.sendRename(k, receiver.token, "Busy", kT0));
  EXPECT_EQ(s.renameGen, claimed);
  s.renameLock = kT0 - 3;  // never released: taken over
  EXPECT_TRUE(sender.sendRename(k, receiver.token, "Free", kT0));
  EXPECT_EQ(s.renameLock, 0);
  EXPECT_EQ(s.renameGen, claimed + 1);

  // A message left for a previous holder is not taken by the next one.
  receiver.close();
  Client next(name.name());
  ASSERT_TRUE(next.open(kT0));
  ASSERT_EQ(next.slot, k);
  char out[kNameBytes];
  EXPECT_FALSE(next.takeRename(out));
  EXPECT_FALSE(sender.sendRename(k, 12345, "Old row", kT0)) << "the row's instance was replaced";
  EXPECT_FALSE(sender.sendRename(5, 0, "Nobody", kT0)) << "a free slot names nobody";
  EXPECT_EQ(raw.reg().slots[5].renameGen, 0u);
  // A closed client sends nothing.
  Client closed(name.name());
  EXPECT_FALSE(closed.sendRename(k, next.token, "x", kT0));
}
