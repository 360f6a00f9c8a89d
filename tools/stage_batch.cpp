/*
 * Lists the inputs of a batch, stages them in parallel and hands the rows back in input order.
 * listInputs expands folders and turns what cannot be listed into entries with an error, so such
 * failures travel the same path as files. runBatch first records the identity of the inputs, then
 * its workers claim indexes and call stageOne, which captures a file and may write its copy.
 * Finished rows wait in a table until the calling thread reaches their index. One mutex guards the
 * claims, the table and the count of rows handed back.
 */
#include "stage_batch.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "audio_file.h"
#include "capture_run.h"

namespace tools {

namespace {

// Names libsndfile reads, as a folder's audio files are told by them.
bool hasAudioExtension(const std::string& name) {
  static const char* const kExtensions[] = {"wav", "wave", "bwf", "rf64", "w64", "aif",  "aiff", "aifc",
                                            "flac", "ogg", "oga",  "opus", "caf", "au",  "snd",  "mp3"};
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = name.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return std::find(std::begin(kExtensions), std::end(kExtensions), ext) != std::end(kExtensions);
}

StageInput fileInput(const std::string& path) {
  StageInput in;
  in.path = path;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) in.bytes = static_cast<long long>(st.st_size);
  return in;
}

StageInput failedInput(const std::string& path, const std::string& why) {
  StageInput in;
  in.path = path;
  in.error = why;
  return in;
}

// A folder's entries by name; subfolders followed with `recursive` (not
// through links, so a link to a parent cannot make the walk endless).
void listFolder(const std::string& dir, bool recursive, std::vector<StageInput>& out) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) {
    out.push_back(failedInput(dir, std::string("cannot list '") + dir + "': " + std::strerror(errno)));
    return;
  }
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(d)) {
    if (e->d_name[0] != '.') names.emplace_back(e->d_name);
  }
  ::closedir(d);
  // readdir gives no fixed order; sorting makes the row order and the numbering of copy names
  // repeatable.
  std::sort(names.begin(), names.end());
  const std::string base = dir.back() == '/' ? dir : dir + "/";
  for (const std::string& name : names) {
    const std::string path = base + name;
    struct stat st {};
    // lstat sees the link itself, so a link to a folder is not walked; it goes on to the extension
    // test like a file.
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      if (recursive) listFolder(path, true, out);
      continue;
    }
    if (hasAudioExtension(name)) out.push_back(fileInput(path));
  }
}

std::string lastPart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "name.wav", then "name-2.wav", "name-3.wav": each name once.
std::string uniqueName(const std::string& name, std::set<std::string>& taken) {
  std::string candidate = name;
  const std::size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  const std::string ext = stem.size() == name.size() ? "" : name.substr(dot);
  // insert fails while a name is taken. If a.wav, a.wav and a-2.wav come in, the second becomes
  // a-2.wav and the third then has to be a-2-2.wav.
  for (int k = 2; !taken.insert(candidate).second; ++k) candidate = stem + "-" + std::to_string(k) + ext;
  return candidate;
}

// Every input file by device and inode: a staged copy never replaces one.
struct InputFiles {
  std::set<std::pair<dev_t, ino_t>> ids;
  static bool contains(const std::string& path, const void* self) {
    struct stat st {};
    // stat follows links, so an output path that is a link to an input counts as that input. A
    // path that does not exist yet matches nothing.
    if (::stat(path.c_str(), &st) != 0) return false;
    return static_cast<const InputFiles*>(self)->ids.count({st.st_dev, st.st_ino}) > 0;
  }
};

StageRow stageOne(const StageInput& in, const StageSettings& s, const InputFiles& inputs, StageProgress& progress) {
  StageRow row;
  if (!in.error.empty()) {
    row.error = in.error;
    return row;
  }
  AudioReader f;
  if (!f.open(in.path.c_str(), row.error)) return row;
  const SF_INFO& info = f.info();
  row.sampleRate = info.samplerate;
  row.channels = info.channels;
  if (s.pictures) row.picture = std::make_unique<CapturePicture>();
  // A copy needs the whole file's peak; a picture reads the whole file too.
  const Fed fed = runCapture(f, s.capture, row.run, row.picture ? &row.picture->trace : nullptr, s.write != nullptr);
  row.frames = static_cast<long long>(info.frames);
  progress.audioMillis += row.frames * 1000 / std::max(1, info.samplerate);
  if (fed != Fed::Done) {
    row.error = fedTrouble(fed, in.path.c_str(), f);
    // The unfinished picture is dropped with the failure, so a row that carries an error has no
    // picture.
    row.picture.reset();
    return row;
  }
  if (const std::string trouble = f.headerTrouble(); !trouble.empty())
    row.warning = "damaged header (" + trouble + "); read the " + std::to_string(row.run.frames) + " frames it holds";
  if (row.picture) {
    CapturePicture& p = *row.picture;
    p.file = in.path;
    p.sampleRate = info.samplerate;
    p.channels = info.channels;
    p.settings = s.capture.settings;
    p.run = row.run;
  }
  // staged() asks for a completed capture with a valid result, so no copy is made from a gain that
  // was never found. A copy that fails says so in row.copy and leaves row.error empty.
  if (s.write && row.staged()) {
    CopyPlan plan;
    plan.input = in.path.c_str();
    plan.output = in.copyPath;
    plan.stagedGainDb = row.run.result.gainDb;
    plan.samplePeak = row.run.samplePeak;
    plan.ceilingDb = s.capture.settings.peakCeilingDb;
    plan.keepFormat = s.keepFormat;
    row.copyTried = true;
    row.copy = writeStagedCopy(plan, InputFiles::contains, &inputs);
  }
  return row;
}

}  // namespace

std::vector<StageInput> listInputs(const std::vector<const char*>& operands, bool recursive, const char* writeDir) {
  std::vector<StageInput> out;
  for (const char* op : operands) {
    struct stat st {};
    if (::stat(op, &st) == 0 && S_ISDIR(st.st_mode)) {
      const std::size_t before = out.size();
      listFolder(op, recursive, out);
      // listFolder adds its own entry when it cannot open the folder, so this one covers a folder
      // that opened but yielded nothing.
      if (out.size() == before) out.push_back(failedInput(op, std::string("no audio files in '") + op + "'"));
    } else {
      out.push_back(fileInput(op));
    }
  }
  if (writeDir) {
    std::set<std::string> taken;
    const std::string base = std::string(writeDir) + (std::string(writeDir).back() == '/' ? "" : "/");
    // Names are made unique over the whole list, since files from different folders land in one:
    // x/kick.wav and y/kick.wav become kick.wav and kick-2.wav.
    for (StageInput& in : out) in.copyPath = base + uniqueName(lastPart(in.path), taken);
  }
  return out;
}

void runBatch(const std::vector<StageInput>& inputs, const StageSettings& s, StageProgress& progress,
              const std::function<void(std::size_t, StageRow&)>& inOrder, const std::function<void()>& tick) {
  InputFiles ids;
  for (const StageInput& in : inputs) {
    struct stat st {};
    // Filled before a thread starts and only read afterwards, so the workers share the set without
    // the lock.
    if (in.error.empty() && ::stat(in.path.c_str(), &st) == 0) ids.ids.insert({st.st_dev, st.st_ino});
  }
  const std::size_t n = inputs.size();
  const int jobs = std::max(1, s.jobs);
  // Workers run at most this far ahead of the rows handed back, so finished
  // rows waiting for a slow one before them stay few.
  const std::size_t window = static_cast<std::size_t>(jobs) * 2 + 2;
  std::vector<std::unique_ptr<StageRow>> done(n);
  std::mutex mu;
  std::condition_variable cv;
  std::size_t next = 0, handed = 0;

  auto work = [&] {
    for (;;) {
      std::size_t i;
      {
        std::unique_lock<std::mutex> lock(mu);
        // With 4 jobs the window is 10: while row 0 is pending, indexes up to 9 may be claimed and
        // 10 must wait. The row the calling thread waits for is always inside the window, so the
        // two sides cannot block each other.
        cv.wait(lock, [&] { return next >= n || next < handed + window; });
        if (next >= n) return;
        i = next++;
      }
      auto row = std::make_unique<StageRow>(stageOne(inputs[i], s, ids, progress));
      progress.bytes += inputs[i].bytes;
      ++progress.files;
      {
        const std::lock_guard<std::mutex> lock(mu);
        done[i] = std::move(row);
      }
      // One condition variable serves both sides, so notify_all is needed: notify_one might wake
      // another worker instead of the calling thread.
      cv.notify_all();
    }
  };
  std::vector<std::thread> workers;
  for (int j = 0; j < jobs; ++j) workers.emplace_back(work);

  while (handed < n) {
    std::unique_ptr<StageRow> row;
    {
      std::unique_lock<std::mutex> lock(mu);
      if (cv.wait_for(lock, std::chrono::milliseconds(200), [&] { return done[handed] != nullptr; }))
        row = std::move(done[handed]);
    }
    if (!row) {
      tick();
      continue;
    }
    // Called without the lock, so workers can go on storing rows while the callback runs. The row
    // is freed at the end of this pass, so the callback must not keep a reference to it.
    inOrder(handed, *row);
    {
      const std::lock_guard<std::mutex> lock(mu);
      ++handed;
    }
    cv.notify_all();
  }
  for (std::thread& t : workers) t.join();
}

}  // namespace tools
