#include "capture_run.h"

#include <cmath>

#include "loudness.h"
#include "options.h"
#include "vuvir/meter.h"

namespace tools {

namespace {

// A looped file that keeps no new sound block within this many frames is
// given up on even if its block alignment has not come round yet.
constexpr long long kGiveUpFrames = 1LL << 28;

// Counts every block the meter closes, and records it in the trace when
// there is one.
struct Tap {
  LevelTrace* trace = nullptr;
  long long closed = 0;
};

void onBlock(void* context, double meanSquare, bool kept) {
  auto& tap = *static_cast<Tap*>(context);
  const long long index = tap.closed++;
  if (!tap.trace) return;
  LevelTrace& t = *tap.trace;
  t.closed = tap.closed;
  if (kept && !t.beyond && t.captureFirst < 0) t.captureFirst = index;
  if (t.levelDb.size() >= LevelTrace::kMaxBlocks) return;
  t.levelDb.push_back(static_cast<float>(vuvir::blockLevelDb(meanSquare)));
  t.kind.push_back(t.beyond ? BlockKind::Beyond : kept ? BlockKind::Pending : BlockKind::Silence);
}

// The analysis of the completed capture again, over the same kept blocks,
// with what it took each block as: the trace's pending blocks get their kind.
void classify(vuvir::Meter& m, const vuvir::Settings& s, LevelTrace& t) {
  std::vector<vuvir::BlockUse> use(static_cast<std::size_t>(m.blocksKept));
  std::vector<double> scratch(use.size());
  t.detail.use = use.data();
  vuvir::analyze(m.blocks.data(), m.blocksKept, m.peak, s, scratch.data(), &t.detail);
  t.detail.use = nullptr;
  std::size_t j = 0;
  for (std::size_t i = 0; i < t.kind.size() && j < use.size(); ++i) {
    if (t.kind[i] != BlockKind::Pending) continue;
    const vuvir::BlockUse u = use[j++];
    t.kind[i] = u == vuvir::BlockUse::Counted ? BlockKind::Counted
                : u == vuvir::BlockUse::Gap   ? BlockKind::Gap
                                              : BlockKind::Pause;
  }
}

}  // namespace

Fed runCapture(AudioReader& f, const CaptureOptions& o, CaptureRun& run, LevelTrace* trace, bool wholeFile) {
  const SF_INFO& info = f.info();
  const int nch = info.channels;
  const int block = static_cast<int>(o.block);
  std::vector<double> interleaved(static_cast<size_t>(block) * nch);
  std::vector<double> ch[2] = {std::vector<double>(block), std::vector<double>(block)};
  wholeFile = wholeFile || trace;

  vuvir::Meter m;
  m.prepare(static_cast<double>(info.samplerate), o.settings);
  m.start(o.settings);
  run.blocksNeeded = m.blocksNeeded;
  Tap tap;
  tap.trace = trace;
  if (trace) {
    *trace = LevelTrace{};
    trace->blockSeconds = m.blockLen / vuvir::Meter::usableSampleRate(info.samplerate);
  }
  m.onBlock = onBlock;
  m.onBlockContext = &tap;
  Loudness loudness;
  loudness.start(nch, info.samplerate);

  // When a pass ends at a block alignment already seen without a block kept
  // since, the meter's state repeats and the capture can never complete.
  std::vector<int> keptAtAlignment(static_cast<size_t>(m.blockLen), -1);
  long long framesSinceKept = 0;
  int lastKept = 0;
  // Frames fed and blocks closed since the meter last started: every block
  // holds blockLen frames (a frame that is not finite never gets this far),
  // so where a completing block ends within a call is known.
  long long sinceStart = 0, closedAtStart = 0;
  auto finish = [&](Fed fed) {
    run.loudnessLufs = loudness.integratedLufs();
    if (trace && !run.completed) trace->captureEnd = trace->closed;
    return fed;
  };
  for (;;) {
    if (run.passes > 0 && !f.rewind()) return finish(Fed::ReadError);
    ++run.passes;
    const bool first = run.passes == 1;
    for (;;) {
      const long long got = f.read(interleaved.data(), block);
      if (got < 0) return finish(Fed::ReadError);
      if (got == 0) break;
      const int n = static_cast<int>(got);
      double peak = run.samplePeak;
      for (int i = 0; i < n; ++i) {
        for (int c = 0; c < nch; ++c) {
          const double v = interleaved[static_cast<size_t>(i) * nch + c];
          const double a = std::fabs(v);
          if (!(a <= kMaxSample)) return finish(Fed::OutOfRange);  // NaN fails too
          peak = a > peak ? a : peak;
          ch[c][i] = v;
        }
      }
      if (first) {
        run.samplePeak = peak;
        run.frames += n;
      }
      if (run.completed && !trace) continue;
      // After the capture the same meter, started again each time it
      // completes, measures the blocks for the picture only.
      int at = 0;
      while (at < n) {
        double* ptrs[2] = {ch[0].data() + at, ch[1].data() + at};
        if (!m.process(ptrs, nch, n - at)) {
          if (!run.completed) loudness.add(interleaved.data() + static_cast<size_t>(at) * nch, n - at);
          sinceStart += n - at;
          break;
        }
        const auto used = static_cast<int>((tap.closed - closedAtStart) * m.blockLen - sinceStart);
        if (!run.completed) {
          loudness.add(interleaved.data() + static_cast<size_t>(at) * nch, used);
          run.completed = true;
          run.blocksKept = m.blocksKept;
          run.result = m.takeResult();
          if (trace) {
            classify(m, o.settings, *trace);
            trace->captureEnd = tap.closed;
            trace->beyond = true;
          }
          if (!first || !wholeFile) return finish(Fed::Done);
          if (!trace) break;
        }
        m.start(o.settings);
        at += used;
        sinceStart = 0;
        closedAtStart = tap.closed;
      }
      if (run.completed) continue;
      framesSinceKept = m.blocksKept != lastKept ? 0 : framesSinceKept + n;
      lastKept = m.blocksKept;
    }
    if (run.completed || !o.loop) break;
    int& seen = keptAtAlignment[static_cast<size_t>(m.blockFrames)];
    if (seen == m.blocksKept || framesSinceKept > kGiveUpFrames) {
      run.gaveUp = true;
      break;
    }
    seen = m.blocksKept;
  }
  if (!run.completed) run.blocksKept = m.blocksKept;
  return finish(Fed::Done);
}

std::string fedTrouble(Fed fed, const char* path, const AudioReader& f) {
  if (fed == Fed::ReadError) return format("cannot read '%s': %s", path, f.error().c_str());
  if (fed == Fed::OutOfRange)
    return format("'%s' holds samples that are not finite or beyond +/-%g (+60 dBFS); not a recording", path,
                  kMaxSample);
  return {};
}

}  // namespace tools
