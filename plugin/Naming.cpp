// The instance's display name: a name a user typed, else the host's track
// name, else a numbered default.
#include <cstdio>
#include <cstring>

#include "iplug/ThreadRules.h"
#include "plugin/LevelsInLine.h"
#include "vuvir/shm/name_text.h"

vst3::tresult LevelsInLine::setChannelContextInfos(vst3::IAttributeList* list) {
  const vst3::tresult r = iplug::IPlugVST3::setChannelContextInfos(list);
  // The host's text is cleaned as every name is (vuvir/shm/name_text.h).
  const std::string name = vuvir::shm::cleanName(GetTrackName());
  // A host that sends an empty name keeps the one it sent before.
  if (!name.empty()) {
    std::lock_guard<std::mutex> lock(stateMutex);
    hostName = name;
  }
  return r;
}

void LevelsInLine::setUserName(const std::string& typed) {
  IPLUG_NOT_IN_AUDIO_BLOCK();
  const std::string name = vuvir::shm::cleanName(typed);
  size_t b = 0;
  size_t e = name.size();
  while (b < e && name[b] == ' ') ++b;
  while (e > b && name[e - 1] == ' ') --e;
  const std::string text = name.substr(b, e - b);

  std::lock_guard<std::mutex> lock(stateMutex);
  if (text.size() > sizeof(userName) - 1) return;
  // Typing the host's own name (or nothing) follows the host again.
  if (text.empty() || text == hostName) {
    std::memset(userName, 0, sizeof(userName));
  } else {
    std::memset(userName, 0, sizeof(userName));
    std::memcpy(userName, text.data(), text.size());
  }
  hostDirty.store(true, std::memory_order_release);
}

std::string LevelsInLine::displayName() const {
  std::string name;
  displayName(name);
  return name;
}

void LevelsInLine::displayName(std::string& out) const {
  IPLUG_NOT_IN_AUDIO_BLOCK();
  std::lock_guard<std::mutex> lock(stateMutex);
  if (userName[0] != 0) {
    out.assign(userName, strnlen(userName, sizeof(userName)));
  } else if (!hostName.empty()) {
    out.assign(hostName);
  } else if (const int slot = client.slot; slot >= 0) {
    char buf[32];
    std::snprintf(buf, sizeof(buf), "Instance %d", slot + 1);
    out.assign(buf);
  } else {
    out.assign("This instance");
  }
}
