/*
 * Reads an input a second time and writes it back scaled by a single gain. writeStagedCopy refuses
 * an output that is an input, picks the sample format, then lowers the staged gain if the file's
 * peak would pass what sampleLimit allows for that format. Blocks are then scaled and written
 * through AtomicFile's descriptor, and the commit comes last, after the writer has closed.
 */
#include "staged_copy.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio_file.h"
#include "file_io.h"

namespace tools {

namespace {

constexpr long long kFrames = 65536;

// The largest magnitude a sample of the format can hold below `ceiling`
// (linear): integer formats lose a step to rounding.
double sampleLimit(int subtype, double ceiling) {
  switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return ceiling - 1.0 / 128;
    // A ceiling of -1 dB is 0.891251, so 16-bit samples are held to 0.891220, one step lower.
    case SF_FORMAT_PCM_16: return ceiling - 1.0 / 32768;
    case SF_FORMAT_PCM_24: return ceiling - 1.0 / 8388608;
    case SF_FORMAT_PCM_32: return ceiling - 1.0 / 2147483648.0;
    default: return ceiling;
  }
}

std::string formatName(int format) {
  SF_FORMAT_INFO major{}, sub{};
  major.format = format & SF_FORMAT_TYPEMASK;
  sub.format = format & SF_FORMAT_SUBMASK;
  // No open file is needed here: the library looks the format up by its number and fills in the
  // name, which stays null if it knows none.
  sf_command(nullptr, SFC_GET_FORMAT_INFO, &major, sizeof major);
  sf_command(nullptr, SFC_GET_FORMAT_INFO, &sub, sizeof sub);
  return std::string(major.name ? major.name : "?") + ", " + (sub.name ? sub.name : "?");
}

}  // namespace

CopyResult writeStagedCopy(const CopyPlan& plan, bool (*isInput)(const std::string&, const void*),
                           const void* context) {
  CopyResult r;
  if (isInput(plan.output, context)) {
    r.error = "'" + plan.output + "' is an input file; not written over";
    return r;
  }
  AudioReader in;
  if (!in.open(plan.input, r.error)) return r;
  const SF_INFO& info = in.info();
  // 32-bit float where the container holds it (a FLAC file keeps its own).
  int format = info.format;
  if (!plan.keepFormat) {
    SF_INFO probe = info;
    probe.format = (info.format & ~SF_FORMAT_SUBMASK) | SF_FORMAT_FLOAT;
    if (sf_format_check(&probe)) format = probe.format;
  }
  r.format = formatName(format);

  const double ceiling = sampleLimit(format & SF_FORMAT_SUBMASK, std::pow(10.0, plan.ceilingDb / 20));
  r.gainDb = plan.stagedGainDb;
  // A silent file has no peak to divide by and keeps the staged gain. With a peak of 0.5 and a
  // ceiling of 0.891251 the limit is 5.02 dB: a staged 8 dB drops to that, a staged 3 dB stays.
  if (plan.samplePeak > 0) {
    const double limitDb = 20 * std::log10(ceiling / plan.samplePeak);
    if (r.gainDb > limitDb) {
      r.gainDb = limitDb;
      r.lowered = true;
    }
  }
  const double gain = std::pow(10.0, r.gainDb / 20);

  AtomicFile file;
  AudioWriter out;
  if (!file.open(plan.output, r.error)) {
    r.error = "cannot write '" + plan.output + "': " + r.error;
    return r;
  }
  if (!out.openFd(file.fd(), format, info.samplerate, info.channels, r.error)) {
    r.error = "cannot write '" + plan.output + "': " + r.error;
    return r;
  }
  std::vector<double> buf(static_cast<std::size_t>(kFrames) * static_cast<std::size_t>(info.channels));
  for (;;) {
    const long long got = in.read(buf.data(), kFrames);
    if (got < 0) {
      r.error = "cannot read '" + std::string(plan.input) + "' again: " + in.error();
      return r;
    }
    if (got == 0) break;
    const std::size_t n = static_cast<std::size_t>(got) * static_cast<std::size_t>(info.channels);
    // The clamp only ever takes the last bit of rounding off a sample the
    // gain already put at the ceiling.
    for (std::size_t i = 0; i < n; ++i) buf[i] = std::clamp(buf[i] * gain, -ceiling, ceiling);
    if (!out.write(buf.data(), got)) break;
  }
  std::string why;
  // A failed close skips the commit, and why holds the reason of whichever step failed.
  if (!out.close(why) || !file.commit(why)) {
    r.error = "writing '" + plan.output + "' failed: " + why;
    return r;
  }
  r.written = true;
  return r;
}

}  // namespace tools
