// levelsinline send: one command to one live instance, as a row of an
// editor's instance list sends it: the same command words (owner checked,
// compare-and-swap with the sequence, the lock on its own word) and the same
// rename message. The tool is no instance: it creates no segment, claims no
// slot and gives every rename lock back.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "cli.h"
#include "options.h"
#include "plugin/SegmentName.h"
#include "registry_rows.h"
#include "vuvir/shm/commands.h"
#include "vuvir/shm/name_text.h"

namespace tools {

namespace {

struct Action {
  const char* name;
  vuvir::shm::Cmd code;
  unsigned arg;
  bool lockedIgnores;  // a locked instance ignores it, as its editor row shows
};

constexpr Action kActions[] = {
    {"capture", vuvir::shm::Cmd::Capture, 0, true}, {"cancel", vuvir::shm::Cmd::Cancel, 0, false},
    {"revert", vuvir::shm::Cmd::Revert, 0, true},   {"lock", vuvir::shm::Cmd::Lock, 1, false},
    {"unlock", vuvir::shm::Cmd::Lock, 0, false},
};

constexpr const char* kModeWords[] = {"auto", "percussive", "sustained"};  // vuvir::Mode order

// The rows a TARGET names: the live slot with that number, or every row
// whose name reads exactly so.
int match(const char* target, const ListedRow* rows, int n, int (&found)[vuvir::shm::kSlotCount]) {
  int m = 0;
  long long slot = -1;
  if (parseInt(target, slot)) {
    for (int i = 0; i < n; ++i)
      if (rows[i].slot == slot) found[m++] = i;
    return m;
  }
  for (int i = 0; i < n; ++i)
    if (printable(rows[i].row.name) == target) found[m++] = i;
  return m;
}

std::string candidates(const ListedRow* rows, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    s += "\n  " + std::to_string(rows[i].slot) + "  " + printable(rows[i].row.name);
  }
  return n ? s : std::string("\n  (no live instance)");
}

}  // namespace

int runSend(int argc, char** argv) {
  // The segment instances made now would join (LEVELSINLINE_SEGMENT or the real one).
  const std::string joined = levelsinline::registrySegmentName();
  const char* segment = joined.c_str();
  const char* target = nullptr;
  const char* action = nullptr;
  const char* arg = nullptr;
  const Syntax syntax{
      "send",
      "usage: levelsinline send TARGET ACTION [ARG] [--segment NAME]\n\n"
      "Sends one command to a live instance; it acts at its next idle step (within\n"
      "about 20 ms). TARGET is a slot number or a name as 'levelsinline instances'\n"
      "shows it. ACTION is one of:\n"
      "  capture                        start a capture (restarts a running one)\n"
      "  cancel                         stop its capture\n"
      "  revert                         switch between its latest result and the one before\n"
      "  mode auto|percussive|sustained set its mode\n"
      "  lock, unlock                   lock or unlock it\n"
      "  rename NAME                    give it a name (at most 39 bytes); an empty\n"
      "                                 NAME gives it its host's track name back\n"
      "A locked instance ignores capture, revert and mode, as in the editor: they\n"
      "are not sent to it.\n",
      {segmentOption(segment, kSegmentOptionHelp)},
      "\n"
      "Exit status: 0 sent, 1 the registry cannot be used, the instance went away\n"
      "or it is locked against the action, 2 bad arguments or an unknown or\n"
      "ambiguous TARGET.\n",
      {{"TARGET", &target}, {"ACTION", &action}, {"ARG", &arg}},
      2,
      true};
  if (const int r = parseArguments(syntax, argc, argv); r >= 0) return r;

  // The command itself, checked before the registry is touched.
  const Action* plain = nullptr;
  for (const auto& a : kActions)
    if (std::strcmp(action, a.name) == 0) plain = &a;
  int mode = -1;
  const bool rename = std::strcmp(action, "rename") == 0;
  if (plain) {
    if (arg) return badInput("send: %s takes no argument ('%s')", action, arg);
  } else if (std::strcmp(action, "mode") == 0) {
    for (int m = 0; m < 3 && arg; ++m)
      if (std::strcmp(arg, kModeWords[m]) == 0) mode = m;
    if (mode < 0) return badInput("send: mode takes auto, percussive or sustained, not '%s'", arg ? arg : "");
  } else if (rename) {
    if (!arg) return badInput("send: rename takes a NAME (\"\" gives the host's name back)");
    if (std::strlen(arg) > vuvir::shm::kNameBytes - 1)
      return badInput("send: a name is at most %zu bytes, '%s' has %zu", vuvir::shm::kNameBytes - 1, arg,
                      std::strlen(arg));
    char text[vuvir::shm::kNameBytes];
    vuvir::shm::cutName(arg, text);
    if (!vuvir::shm::validName(text))
      return badInput("send: a name is UTF-8 text without control characters");
  } else {
    return badInput("send: unknown action '%s' (try 'levelsinline send --help')", action);
  }

  vuvir::shm::SegmentView view(segment);
  const vuvir::shm::ViewStatus status = view.attach(true);
  if (status != vuvir::shm::ViewStatus::Ok) return registryUnusable(status, view, segment);
  const long long now = static_cast<long long>(std::time(nullptr));
  ListedRow rows[vuvir::shm::kSlotCount];
  const int n = listRows(*view.seg, now, rows);
  int found[vuvir::shm::kSlotCount];
  const int m = match(target, rows, n, found);
  if (m == 0) return badInput("send: no live instance '%s'; the instances are:%s", target, candidates(rows, n).c_str());
  if (m > 1) {
    ListedRow same[vuvir::shm::kSlotCount];
    for (int i = 0; i < m; ++i) same[i] = rows[found[i]];
    return badInput("send: '%s' names %d instances; give the slot of one:%s", target, m, candidates(same, m).c_str());
  }
  const ListedRow& to = rows[found[0]];
  const std::string who = std::to_string(to.slot) + " (" + printable(to.row.name) + ")";
  // Sent anyway it would be ignored (a lock arriving after this look still
  // wins: the instance checks again when it acts).
  if (to.row.locked && ((plain && plain->lockedIgnores) || mode >= 0)) {
    std::fprintf(stderr,
                 "levelsinline: send: slot %s is locked and ignores %s; unlock it first "
                 "(levelsinline send %d unlock)\n",
                 who.c_str(), action, to.slot);
    return 1;
  }

  bool sent = false;
  if (plain) {
    sent = vuvir::shm::postCommand(view.seg, to.slot, to.owner, plain->code, plain->arg);
  } else if (mode >= 0) {
    sent = vuvir::shm::postCommand(view.seg, to.slot, to.owner, vuvir::shm::Cmd::SetMode, static_cast<unsigned>(mode));
  } else {
    sent = vuvir::shm::postRename(view.seg, to.slot, to.owner, arg, now);
    if (!sent && vuvir::shm::loadWord(view.seg->slots[to.slot].owner) == to.owner) {
      std::fprintf(stderr, "levelsinline: send: slot %s is being renamed by someone else; try again\n", who.c_str());
      return 1;
    }
  }
  if (!sent) {
    std::fprintf(stderr, "levelsinline: send: slot %s went away before the command was sent\n", who.c_str());
    return 1;
  }
  std::printf("sent %s%s%s to slot %s\n", action, arg ? " " : "", arg ? arg : "", who.c_str());
  return 0;
}

}  // namespace tools
