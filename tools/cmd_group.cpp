// levelsinline capture-all | cancel-all | revert-all | redo-all | lock-all |
// unlock-all: the group actions of the editor's instance list, written into
// the registry exactly as pressing the button would. Every live instance
// carries it out at its next idle step (within about 20 ms).
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "cli.h"
#include "options.h"
#include "plugin/SegmentName.h"
#include "registry_rows.h"
#include "vuvir/shm/commands.h"

namespace tools {

namespace {

enum class Action { CaptureAll, CancelAll, RevertAll, RedoAll, LockAll, UnlockAll };

// One row per command: the name is matched against the command word, the action selects the case
// in runGroup(), and the text becomes the body of the usage message.
struct ActionInfo {
  const char* name;
  Action action;
  const char* what;
};

// Looked up by name, so the order is free, but names must stay distinct. A new action needs a row
// here and a case in the switch of runGroup().
const ActionInfo kActions[] = {
    {"capture-all", Action::CaptureAll,
     "Makes every unlocked instance start a capture at once (\"Capture all\").\n"
     "Instances that are locked, or that see the press more than 60 s late, skip it."},
    {"cancel-all", Action::CancelAll,
     "Stops every running capture, locked or not (\"Cancel all\")."},
    {"revert-all", Action::RevertAll,
     "Puts every unlocked track that the latest Capture all staged back on its gain\n"
     "from before that capture (\"Revert all\"). Offered, as in the editor, only\n"
     "while some of those tracks hold the captured gain."},
    {"redo-all", Action::RedoAll,
     "Gives every unlocked track that the latest Capture all staged its captured\n"
     "gain again (\"Redo all\"). Offered, as in the editor, only after Revert all\n"
     "took all of them back."},
    {"lock-all", Action::LockAll,
     "Locks every listed instance (\"Lock all\"); locking also stops its capture."},
    {"unlock-all", Action::UnlockAll, "Unlocks every listed instance (\"Unlock all\")."},
};

// Nothing was sent: why, in one line on stderr; exit status 1.
int nothing(const std::string& why) {
  // Returns the exit status so that a caller can report and leave in one statement.
  std::fprintf(stderr, "levelsinline: %s\n", why.c_str());
  return 1;
}

}  // namespace

// Finds the action by the command word, attaches to an existing registry, takes a snapshot of the
// live rows and checks that the action would reach something before it posts. The snapshot can age
// meanwhile: instances go on running while this looks at them.
int runGroup(int argc, char** argv) {
  const ActionInfo* info = nullptr;
  // argv[0] is the command word itself here, not the program's path.
  for (const auto& a : kActions) {
    if (std::strcmp(argv[0], a.name) == 0) info = &a;
  }
  if (!info) return badInput("unknown group action '%s'", argv[0]);

  // The segment instances made now would join (LEVELSINLINE_SEGMENT or the real one).
  const std::string joined = levelsinline::registrySegmentName();
  // Points into joined, which therefore has to live as long as segment is used. The --segment
  // option replaces the pointer during parsing.
  const char* segment = joined.c_str();
  const Syntax syntax{info->name,
                      std::string("usage: levelsinline ") + info->name + " [--segment NAME]\n\n" + info->what + "\n",
                      {segmentOption(segment, kSegmentOptionHelp)},
                      "\n"
                      "Exit status: 0 sent, 1 nothing to act on or the registry cannot be used,\n"
                      "2 bad option.\n",
                      {}};
  if (const int r = parseArguments(syntax, argc, argv); r >= 0) return r;

  // Posting needs write access, but joining the registry is not wanted: the
  // tool is no instance, so it takes no slot and creates no segment.
  vuvir::shm::SegmentView view(segment);
  // True asks for write access, which posting needs; a command that only lists rows attaches with
  // false.
  const vuvir::shm::ViewStatus status = view.attach(true);
  if (status != vuvir::shm::ViewStatus::Ok) return registryUnusable(status, view, segment);

  // One clock reading serves both the choice of live rows and the time handed to captureAll(), so
  // the two agree.
  const long long now = static_cast<long long>(std::time(nullptr));
  ListedRow rows[vuvir::shm::kSlotCount];
  const int n = listRows(*view.seg, now, rows);
  if (n == 0) return nothing(std::string("no live instances in the registry '") + segment + "': nothing to reach");
  // groupFlags() takes a plain array of shown rows, while ListedRow also carries the slot, so the
  // row parts are copied out. Only the first n entries are filled, and n goes along as the length.
  // The original rows are kept for the lock actions.
  vuvir::shm::ShownRow shown[vuvir::shm::kSlotCount];
  for (int i = 0; i < n; ++i) shown[i] = rows[i].row;
  const vuvir::shm::GroupFlags flags = vuvir::shm::groupFlags(shown, static_cast<std::size_t>(n));

  switch (info->action) {
    case Action::CaptureAll:
      // Locked instances skip a group capture, so with all of them locked the press would have no
      // effect, and the user is told so with status 1.
      if (!flags.anyUnlocked) return nothing("every instance is locked: Capture all reaches none");
      vuvir::shm::captureAll(view.seg, now);
      std::printf("Capture all sent: every unlocked instance starts listening\n");
      return 0;
    case Action::CancelAll:
      // Only running captures count here, not locks, since a cancel reaches locked instances too.
      if (!flags.anyCapturing) return nothing("no instance is listening: nothing to cancel");
      vuvir::shm::cancelAll(view.seg);
      std::printf("Cancel all sent: every capture stops\n");
      return 0;
    case Action::RevertAll:
    case Action::RedoAll: {
      // Revert and redo share this case: both need at least one unlocked track staged by the
      // latest group capture.
      if (!flags.groupStaged) {
        return nothing(std::string("no unlocked track holds a result of the latest Capture all: "
                                   "nothing to ") +
                       (info->action == Action::RevertAll ? "revert" : "redo"));
      }
      const bool redo = info->action == Action::RedoAll;
      // groupRedo says which of the two the editor would offer. Right after a group capture it is
      // false: revert-all (redo false) matches and goes on, while redo-all (true) differs and is
      // turned down. Once all tracks are reverted it is true and the answers swap, so a repeated
      // command reports that there is nothing to do.
      if (redo != flags.groupRedo) {
        return nothing(redo ? "the tracks of the latest Capture all hold its gain already "
                              "(the editor offers Revert all)"
                            : "the latest Capture all is reverted already "
                              "(the editor offers Redo all)");
      }
      // One call covers both directions; the flag selects redo over revert.
      vuvir::shm::revertAll(view.seg, redo);
      std::printf(redo ? "Redo all sent: the tracks of the latest Capture all take its gain again\n"
                       : "Revert all sent: the tracks of the latest Capture all go back to their "
                         "gain from before it\n");
      return 0;
    }
    case Action::LockAll:
    case Action::UnlockAll: {
      const bool lock = info->action == Action::LockAll;
      // Unlike the other actions, this one is given the listed rows and returns how many it
      // reached. Instances can leave between the listing and the posting, so the count may be
      // below n: with 3 listed and 1 gone it reports 2. Only a count of 0 is treated as nothing
      // sent.
      const int sent = vuvir::shm::postLockAll(view.seg, rows, static_cast<std::size_t>(n), lock);
      if (sent == 0) return nothing("every listed instance went away: nothing was sent");
      std::printf("%s sent to %d %s\n", lock ? "Lock" : "Unlock", sent,
                  sent == 1 ? "instance" : "instances");
      return 0;
    }
  }
  // Not reached while each Action has a case above, since all of those return.
  return 1;
}

}  // namespace tools
