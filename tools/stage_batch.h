// A batch of files staged as many instances capturing them would: listed
// from the user's files and folders, run on worker threads one file each
// (streamed: a file's audio is never held whole), and handed back in the
// order given, so that memory stays flat however many files there are.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture_options.h"
#include "capture_result.h"
#include "plot/capture_picture.h"
#include "staged_copy.h"

namespace tools {

struct StageSettings {
  CaptureOptions capture;
  bool pictures = false;     // keep each file's block levels for its picture
  const char* write = nullptr;  // folder of the staged copies
  bool keepFormat = false;
  int jobs = 1;
};

struct StageInput {
  std::string path;       // as listed: "DIR/name.wav"
  std::string error;      // why it cannot even be tried ("no audio files in ...")
  long long bytes = 0;    // its size, for the time left
  std::string copyPath;   // where its staged copy goes, when --write
};

struct StageRow {
  std::string error;    // one line: why the file gave no result
  std::string warning;  // a damaged header, read as far as it goes
  int sampleRate = 0;
  int channels = 0;
  long long frames = 0;  // the file's length, as its header gives it
  CaptureRun run;
  bool staged() const { return error.empty() && run.completed && run.result.valid; }
  bool copyTried = false;
  CopyResult copy;
  std::unique_ptr<CapturePicture> picture;  // with StageSettings::pictures
};

// The files of the operands: a file as named, a folder's audio files by
// name (hidden ones left out; subfolders too with `recursive`), in the order
// given; the staged copies' names in `writeDir`, made unique.
std::vector<StageInput> listInputs(const std::vector<const char*>& operands, bool recursive, const char* writeDir);

// Where the batch stands, for a progress line.
struct StageProgress {
  std::atomic<long long> files{0};
  std::atomic<long long> bytes{0};
  std::atomic<long long> audioMillis{0};  // seconds of audio read, times 1000
};

// Runs every input on s.jobs threads. `inOrder` gets each file's row on the
// calling thread, in the order of `inputs`; `tick` is called there about
// five times a second while it waits.
void runBatch(const std::vector<StageInput>& inputs, const StageSettings& s, StageProgress& progress,
              const std::function<void(std::size_t, StageRow&)>& inOrder, const std::function<void()>& tick);

}  // namespace tools
