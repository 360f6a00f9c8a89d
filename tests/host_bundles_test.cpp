// The host library against real bundles, one row per effect and track: the
// third-party suite Debian packages as zam-plugins (built on another plug-in
// framework, whose VST 3 layer prints on stderr when a host breaks a rule)
// and our own bundle, through the same table. Each row loads the effect as
// a host inserts it on a mono or stereo track, edits one parameter through
// the component handler only (as its editor would), plays one second of
// two tones, saves the state, restores it into a fresh insert and saves
// again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bundle_support.h"  // our instances join a registry segment of this process's own
#include "vst3host/vst3host.h"

using namespace vst3;

namespace {

constexpr const char* kSystemBundles = "/usr/lib/vst3";

// Everything written to fd 2 while it lives, a plug-in's own prints included.
class StderrCapture {
 public:
  StderrCapture() {
    std::fflush(stderr);
    saved_ = ::dup(2);
    file_ = std::tmpfile();
    if (file_) ::dup2(::fileno(file_), 2);
  }
  ~StderrCapture() { take(); }
  std::string take() {
    std::string text;
    if (!file_) return text;
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    std::rewind(file_);
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, file_)) > 0;) text.append(buf, n);
    std::fclose(file_);
    file_ = nullptr;
    return text;
  }

 private:
  int saved_ = -1;
  std::FILE* file_ = nullptr;
};

struct Row {
  const char* bundle;  // in /usr/lib/vst3; "" for our own
  int track;           // channels fed
  const char* param;   // the title edited; null for an effect without parameters
  double plain;        // its new value, in its own units
  // A line of the bundle's own that the stderr check lets pass.
  const char* ownLine = nullptr;
};

void PrintTo(const Row& r, std::ostream* os) {
  *os << (*r.bundle ? r.bundle : "LevelsInLine") << " fed " << (r.track == 1 ? "mono" : "stereo");
}

// What the bundle printed, less the lines the row lets pass.
std::string withoutOwnLines(const std::string& printed, const char* own) {
  if (!own) return printed;
  std::string kept;
  std::size_t at = 0;
  while (at < printed.size()) {
    std::size_t end = printed.find('\n', at);
    end = end == std::string::npos ? printed.size() : end + 1;
    const std::string line = printed.substr(at, end - at);
    if (line.find(own) == std::string::npos) kept += line;
    at = end;
  }
  return kept;
}

std::string bundlePath(const Row& r) {
  return *r.bundle ? std::string(kSystemBundles) + "/" + r.bundle + ".vst3" : std::string(bundletest::bundlePath());
}

std::string rowName(const testing::TestParamInfo<Row>& info) {
  std::string b = *info.param.bundle ? info.param.bundle : "LevelsInLine";
  return b + (info.param.track == 1 ? "_fedMono" : "_fedStereo");
}

// One loaded insert and its host-side pieces, declared in the order they
// must outlive each other.
struct Loaded {
  std::unique_ptr<vst3host::Module> module;
  Ptr<vst3host::HostContext> host = vst3host::HostContext::make();
  vst3host::RecordingHandler handler;
  std::unique_ptr<vst3host::Insert> fx;

  Loaded(const std::string& path, int track) {
    harness::processSegment();  // our bundle's instances never join the machine's segment
    std::string error;
    module = vst3host::Module::load(path, error);
    if (!module) {
      ADD_FAILURE() << error;
      return;
    }
    vst3host::Insert::Setup setup;
    setup.trackChannels = track;
    vst3host::Insert::Status status;
    fx = vst3host::Insert::create(*module, *host.get(), setup, status, error);
    if (!fx) {
      ADD_FAILURE() << error;
      return;
    }
    fx->attach(handler);
  }
  ~Loaded() {
    fx.reset();
    module.reset();
  }
  std::vector<unsigned char> state() {
    std::vector<unsigned char> s;
    EXPECT_TRUE(fx->getState(s));
    return s;
  }
};

double rms(const std::vector<float>& v) {
  double sum = 0;
  for (float x : v) sum += static_cast<double>(x) * x;
  return std::sqrt(sum / static_cast<double>(v.size()));
}

// One second at 48 kHz in 512-frame blocks: 440 Hz left (or mono), 660 Hz
// right. Returns the RMS of each output channel.
std::vector<double> playOneSecond(vst3host::Insert& fx) {
  const int block = 512, rate = 48000;
  const int nout = fx.outChannels();
  std::vector<float> in[2] = {std::vector<float>(block), std::vector<float>(block)};
  std::vector<float> out[2] = {std::vector<float>(block), std::vector<float>(block)};
  std::vector<float> all[2];
  const float* ip[2] = {in[0].data(), in[1].data()};
  float* op[2] = {out[0].data(), out[1].data()};
  EXPECT_TRUE(fx.start());
  for (int done = 0; done < rate; done += block) {
    for (int i = 0; i < block; ++i) {
      const double t = static_cast<double>(done + i) / rate;
      in[0][static_cast<std::size_t>(i)] = static_cast<float>(0.25 * std::sin(2 * M_PI * 440 * t));
      in[1][static_cast<std::size_t>(i)] = static_cast<float>(0.125 * std::sin(2 * M_PI * 660 * t));
    }
    EXPECT_EQ(fx.process(ip, op, block), kResultOk);
    for (int c = 0; c < nout; ++c) all[c].insert(all[c].end(), out[c].begin(), out[c].end());
  }
  fx.stop();
  fx.deliverOutputChanges();
  std::vector<double> levels;
  for (int c = 0; c < nout; ++c) levels.push_back(rms(all[c]));
  return levels;
}

class HostBundles : public testing::TestWithParam<Row> {};

TEST_P(HostBundles, EditPlaySaveRestore) {
  const Row& row = GetParam();
  const std::string path = bundlePath(row);
  if (*row.bundle && ::access(path.c_str(), F_OK) != 0)
    GTEST_SKIP() << path << " is missing: Debian's zam-plugins is not installed "
                 << "(scripts/install-deps.sh --tests installs it)";

  std::string printed;
  {
    StderrCapture capture;
    std::vector<unsigned char> saved, restored, untouched;
    ParamID id = 0;
    double edit = 0, afterRestore = -1;
    {
      Loaded a(path, row.track);
      ASSERT_TRUE(a.fx);
      if (row.param) {
        vst3host::Instance& m = a.fx->main();
        const int index = m.paramIndex(row.param);
        ASSERT_GE(index, 0) << row.param;
        vst3host::ParamDesc d;
        ASSERT_TRUE(m.paramInfo(index, d));
        id = d.id;
        edit = m.controller()->plainParamToNormalized(id, row.plain);
        ASSERT_GT(std::fabs(edit - d.defaultNormalized), 0.01) << "the edit must change the value";
        a.handler.beginEdit(id);
        a.handler.performEdit(id, edit);
        a.handler.endEdit(id);
      }
      const std::vector<double> levels = playOneSecond(*a.fx);
      ASSERT_EQ(static_cast<int>(levels.size()), a.fx->outChannels());
      for (std::size_t c = 0; c < levels.size(); ++c) EXPECT_GT(levels[c], 1e-3) << "output channel " << c << " is silent";
      saved = a.state();
      // One instance per channel: the second got the edit as well.
      if (a.fx->instanceCount() == 2) {
        std::vector<unsigned char> second;
        EXPECT_TRUE(a.fx->instance(1).getState(second));
        EXPECT_EQ(second, saved) << "the instances of the two channels differ";
      }
    }
    if (row.param) {
      Loaded b(path, row.track);
      ASSERT_TRUE(b.fx);
      EXPECT_EQ(b.fx->setState(saved), kResultOk);
      afterRestore = b.fx->main().normalized(id);
      restored = b.state();
      Loaded c(path, row.track);
      ASSERT_TRUE(c.fx);
      untouched = c.state();
    }
    printed = capture.take();
    if (row.param) {
      EXPECT_EQ(restored, saved) << "a restored state saves the same bytes";
      EXPECT_NE(saved, untouched) << "the saved state holds the edit";
      EXPECT_NEAR(afterRestore, edit, 1e-5) << "the controller shows the edit after a restore";
    }
  }
  printed = withoutOwnLines(printed, row.ownLine);
  EXPECT_EQ(printed.find("assertion failure"), std::string::npos) << printed;
  for (const char* word : {"warning", "Warning", "WARNING"})
    EXPECT_EQ(printed.find(word), std::string::npos) << printed;
}

// ZamAutoSat has no parameters, and its framework refuses its own saved
// state (one byte its reader then asks more of, asserting "read > 0"), even
// when a host brings its controller in line with it after loading: it is
// played and saved, not restored, and that assertion is let pass.
INSTANTIATE_TEST_SUITE_P(
    Rows, HostBundles,
    testing::Values(
        // Mono effects with a sidechain, fed mono and stereo.
        Row{"ZamComp", 1, "Threshold", -20}, Row{"ZamComp", 2, "Threshold", -20},
        Row{"ZamGate", 1, "Attack", 20}, Row{"ZamDynamicEQ", 2, "Attack", 20},
        // Stereo effects with a sidechain, fed mono and stereo.
        Row{"ZamCompX2", 1, "Threshold", -20}, Row{"ZamCompX2", 2, "Threshold", -20},
        Row{"ZamGateX2", 1, "Attack", 20},
        // Mono effects without a sidechain, fed stereo and mono.
        Row{"ZamEQ2", 2, "Boost/Cut 1", 6}, Row{"ZamEQ2", 1, "Boost/Cut 1", 6},
        Row{"ZamTube", 2, "Bass", 7}, Row{"ZamDelay", 2, "Time", 80}, Row{"ZamGEQ31", 1, "Master Gain", -6},
        Row{"ZamPhono", 2, "Phono Filter Type", 1}, Row{"ZamGrains", 1, "Grain Speed", 2},
        Row{"ZaMultiComp", 2, "Attack1", 20}, Row{"ZamAutoSat", 2, nullptr, 0, "\"read > 0\""},
        // Stereo effects fed stereo and mono.
        Row{"ZamVerb", 2, "Wet / Dry", 30}, Row{"ZamVerb", 1, "Wet / Dry", 30},
        Row{"ZaMaximX2", 2, "Threshold", -6}, Row{"ZamHeadX2", 2, "Width", 2},
        Row{"ZaMultiCompX2", 1, "Attack1", 20},
        // Our own bundle through the same table.
        Row{"", 1, "Trim", 6}, Row{"", 2, "Trim", -6}),
    rowName);

}  // namespace
