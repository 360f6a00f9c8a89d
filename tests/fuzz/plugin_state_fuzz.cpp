// libFuzzer target over the saved-state reader: the first input byte picks
// the path (UnserializeState at an offset, or the VST 3 setState stream with
// its bypass word), the rest is the data. After every restore the instance
// must hold sane values, and its own save must read back to the same bytes.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "plugin_fixture.h"
#include "vst3host/memory_stream.h"

namespace {

LevelsInLine& instance() {
  static LevelsInLine* p = plugtest::makeInstance();
  return *p;
}

void check(bool ok) {
  if (!ok) std::abort();
}

void checkSane(LevelsInLine& p) {
  for (int i = 0; i < kNumParams; ++i) {
    const iplug::IParam* prm = p.GetParam(i);
    check(prm->Value() >= prm->GetMin() && prm->Value() <= prm->GetMax());
  }
  const auto s = p.snapshot();
  check(s.mode >= 0 && s.mode <= 2);
  check(s.capture == 0);
  // What it saves: a mode, flags and a terminated name as the reader leaves them.
  const harness::Record r = plugtest::recordOf(p);
  check(r.mode == s.mode);
  check(r.locked == 0 || r.locked == 1);
  check(r.hasPrevious == 0 || r.hasPrevious == 1);
  check(r.name[39] == 0);
  check((r.locked == 1) == s.locked);
  if (s.hasResult) check(std::isfinite(s.gainDb) && s.gainDb >= -36 && s.gainDb <= 36);
}

}  // namespace

// The one instance lives for the whole run; made before the first input so
// the leak check between inputs sees no allocation of its own.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  instance();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  LevelsInLine& p = instance();
  const uint8_t how = data[0];
  ++data;
  --size;
  if (how & 1) {
    vst3host::MemoryStream s(std::vector<unsigned char>(data, data + size));
    p.setState(&s);
    check(!p.GetBypassed());
  } else {
    iplug::IByteChunk chunk;
    if (size > 0) chunk.PutBytes(data, static_cast<int>(size));
    const int start = (how >> 1) & 7;
    const int end = p.UnserializeState(chunk, start);
    check(end == -1 || (end >= start && end <= chunk.Size()));
  }
  checkSane(p);

  // What the instance saves now reads back to itself.
  iplug::IByteChunk a;
  check(p.SerializeState(a));
  check(p.UnserializeState(a, 0) == a.Size());
  iplug::IByteChunk b;
  check(p.SerializeState(b));
  check(a.Size() == b.Size() && std::memcmp(a.GetData(), b.GetData(), static_cast<size_t>(a.Size())) == 0);
  return 0;
}
