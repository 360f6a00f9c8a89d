// levelsinline stage: every file given staged as an instance capturing it
// would, in parallel, as one table; pictures and staged copies on request.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "capture_options.h"
#include "cli.h"
#include "json/json_writer.h"
#include "options.h"
#include "picture_file.h"
#include "plot/plot_common.h"
#include "plot/stage_overview.h"
#include "run_report.h"
#include "stage_batch.h"
#include "ui/panel/panel_text.h"

namespace tools {

namespace {

// The last of --json and --csv on the command line wins, since each overwrites the same field;
// with neither, the text table is printed.
enum class Output { Table, Json, Csv };

// Parsed command line. first holds the one required operand and operands the further ones until
// parse joins them; after that only operands is read. A null plots or stage.write means the option
// was not given.
struct Options {
  std::vector<const char*> operands;
  const char* first = nullptr;
  StageSettings stage;
  Output output = Output::Table;
  bool recursive = false;
  const char* plots = nullptr;
  double scale = 1;
};

constexpr long long kMaxJobs = 256;

// Returns a negative number when the command should go on, else the exit status to leave with. The
// option callbacks write straight into o through references.
int parse(int argc, char** argv, Options& o) {
  // hardware_concurrency may return 0 when the core count is unknown; the clamp turns that into
  // one job and holds very large machines to the same limit as --jobs.
  o.stage.jobs = static_cast<int>(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, kMaxJobs));
  std::vector<Option> options;
  addCaptureOptions(options, o.stage.capture);
  options.push_back({"--json", nullptr, "print the table as one JSON object", [&o](const char*) {
                       o.output = Output::Json;
                       return std::string();
                     }});
  options.push_back({"--csv", nullptr, "print the table as CSV, a header line and a line a file", [&o](const char*) {
                       o.output = Output::Csv;
                       return std::string();
                     }});
  options.push_back({"--recursive", nullptr, "take the audio files of subfolders too", setFlag(o.recursive)});
  options.push_back({"--plots", "DIR",
                     "draw each file's capture into DIR/NAME.png (as analyze --plot)\n"
                     "and the whole batch into DIR/overview.png",
                     keepText(o.plots)});
  options.push_back(pictureScaleOption(o.scale));
  options.push_back({"--write", "DIR",
                     "write each staged file into DIR under its own name: its own\n"
                     "format and rate, 32-bit float where the format holds it",
                     keepText(o.stage.write)});
  options.push_back({"--keep-format", nullptr, "staged copies keep the file's own sample format", setFlag(o.stage.keepFormat)});
  options.push_back({"--jobs", "N", "files staged at once, 1..256 (default: one per core)", [&o](const char* v) {
                       long long n = 0;
                       if (!parseInt(v, n) || n < 1 || n > kMaxJobs)
                         return format("--jobs must be a whole number from 1 to %lld, not '%s'", kMaxJobs, v);
                       // The range check above makes this narrowing to int lossless.
                       o.stage.jobs = static_cast<int>(n);
                       return std::string();
                     }});
  Syntax syntax{"stage",
                "usage: levelsinline stage FILE|DIR... [options]\n"
                "\n"
                "Stages every audio file given, as instances capturing them would, several at\n"
                "once, and prints one table in the order given: each file's channels and rate,\n"
                "what was heard (and whether it was a close call), RMS, peak, crest, the\n"
                "integrated loudness (ITU-R BS.1770) of what the capture heard, the target of\n"
                "the mode used, the gain and whether the peak ceiling held it back. A folder\n"
                "means its audio files (by name: .wav, .aiff, .flac, .ogg, ...; hidden files\n"
                "left out). A file that cannot be staged gets one line saying why, and the\n"
                "others go on. While it works a progress line is shown on standard error when\n"
                "that is a terminal.\n",
                std::move(options),
                "\n"
                "Staged copies never replace an input file; each is written under a temporary\n"
                "name and renamed when complete, with the gain lowered where a louder part\n"
                "outside the capture would pass the ceiling, so no sample of a copy does.\n"
                "\n"
                "exit status: 0 every file staged (and written and drawn), 1 some file could not\n"
                "be read or staged, a copy or picture could not be written, or a --write or\n"
                "--plots folder cannot be written into, 2 bad arguments.\n",
                {{"FILE|DIR", &o.first}},
                1};
  syntax.more = &o.operands;
  const int r = parseArguments(syntax, argc, argv);
  // The first operand was stored apart from the rest, so it goes back to the front: for "a.wav
  // b.wav c.wav" operands holds b and c here and a, b, c afterwards. The table order depends on
  // it.
  if (r < 0) o.operands.insert(o.operands.begin(), o.first);
  return r;
}

// Empty when `dir` is a folder files can be made in, else why not.
std::string folderTrouble(const char* option, const char* dir) {
  struct stat st {};
  if (::stat(dir, &st) != 0) return format("%s folder '%s': %s", option, dir, std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return format("%s folder '%s' is not a folder", option, dir);
  // Creating an entry in a folder takes both write and search permission, hence W_OK and X_OK
  // together.
  if (::access(dir, W_OK | X_OK) != 0) return format("%s folder '%s': %s", option, dir, std::strerror(errno));
  return {};
}

// --- the table as text ---------------------------------------------------

// Display width of UTF-8 text: one column a character.
std::size_t columns(const std::string& s) {
  // Bytes of the form 10xxxxxx continue a character and are not counted, so a two-byte "é" (C3 A9)
  // counts as one column.
  return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Pads by display columns because printf widths count bytes, which would shift the columns after a
// name with accents. Text already at or over the width comes back whole, never cut.
std::string padded(const std::string& s, std::size_t width) {
  const std::size_t w = columns(s);
  return w >= width ? s : s + std::string(width - w, ' ');
}

// Shared by the heading and the rows so that the two stay aligned. Each field is a string, so
// numbers are formatted before they get here; a new column needs an argument in both places.
constexpr const char* kTableHead = "%-9s  %-34s %6s %6s %6s %6s %6s %6s  %s";

// Three kinds of row: a file with an error is only its message, a file without a gain gets its
// format and the reason, and a staged file gets the full set of columns.
std::string tableRow(const StageRow& row) {
  if (!row.error.empty()) return row.error;
  // This local hides the function of the same name, which is why the calls below are written
  // tools::format.
  const std::string format = std::to_string(row.channels) + "ch " + std::to_string(row.sampleRate);
  if (!row.staged()) {
    if (row.run.completed) return tools::format("%-9s  no result: too little sound once the pauses were removed; no gain", format.c_str());
    // Blocks are hundredths of a second here: 250 kept of 400 needed reads "2.50 of 4.00 s".
    return tools::format("%-9s  capture never completed: %.2f of %.2f s of sound heard; no gain", format.c_str(),
                         row.run.blocksKept / 100.0, row.run.blocksNeeded / 100.0);
  }
  const vuvir::Analysis& a = row.run.result;
  char gain[24];
  liui::formatSignedGain(gain, sizeof gain, static_cast<float>(a.gainDb));
  gain[std::strlen(gain) - 3] = '\0';  // the column says dB
  // NaN stands for no loudness value and is shown as a dash.
  const std::string lufs = std::isnan(row.run.loudnessLufs) ? "-" : tools::format("%.1f", row.run.loudnessLufs);
  return tools::format(kTableHead, format.c_str(), heardText(row.run).c_str(), tools::format("%.1f", a.rmsDb).c_str(),
                       tools::format("%.1f", a.peakDb).c_str(), tools::format("%.1f", a.crestDb).c_str(),
                       lufs.c_str(), tools::format("%.1f", a.targetDb).c_str(), gain, a.peakHeld ? "held" : "");
}

// --- the table as JSON and CSV -----------------------------------------------

void rowMembers(json::Writer& w, const StageInput& in, const StageRow& row) {
  w.member("file", in.path);
  // A row with an error ends here with just its file and message, so readers of the JSON must not
  // expect the measurements in it.
  if (!row.error.empty()) {
    w.member("error", row.error);
    return;
  }
  w.member("sampleRate", row.sampleRate);
  w.member("channels", row.channels);
  runMembers(w, row.run);
  w.member("seconds", static_cast<double>(row.frames) / row.sampleRate);
  if (!row.warning.empty()) w.member("warning", row.warning);
  // Tells a copy that was not asked for or not attempted, which has no "copy" member, from one
  // that failed, which has written false and an error.
  if (row.copyTried) {
    w.key("copy");
    w.beginObject();
    w.member("path", in.copyPath);
    w.member("written", row.copy.written);
    if (row.copy.written) {
      w.member("gainDb", row.copy.gainDb);
      w.member("lowered", row.copy.lowered);
      w.member("format", row.copy.format);
    } else {
      w.member("error", row.copy.error);
    }
    w.endObject();
  }
}

// The order is a contract with csvRow, which fills its cells by index: "file" is 0, "loudnessLufs"
// 9 and "error" 15. Inserting a column means renumbering there.
constexpr const char* kCsvColumns[] = {"file",       "channels", "sampleRate", "heard",   "closeCall", "stagedAs",
                                       "rmsDb",      "peakDb",   "crestDb",    "loudnessLufs", "targetDb", "gainDb",
                                       "peakHeld",   "copy",     "copyGainDb", "error"};

// Quotes a field only if it holds a comma, quote or line break, and doubles the quotes inside: say
// "hi" becomes "say ""hi""".
std::string csvField(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

// Uses the JSON number format so both outputs print a value alike; what JSON would print as null
// becomes an empty cell.
std::string csvNumber(double v) {
  std::string s;
  json::appendNumber(s, v);
  return s == "null" ? "" : s;
}

// Any mode other than Percussive reads as sustained, so this suits the modes of a result, not a
// setting that may still be automatic.
const char* modeWord(vuvir::Mode m) { return m == vuvir::Mode::Percussive ? "percussive" : "sustained"; }

std::string csvRow(const StageInput& in, const StageRow& row) {
  // One cell per heading, all empty at first. Cells that do not apply stay empty, so each line has
  // the same number of fields.
  std::vector<std::string> f(std::size(kCsvColumns));
  f[0] = in.path;
  if (row.error.empty()) {
    const vuvir::Analysis& a = row.run.result;
    f[1] = std::to_string(row.channels);
    f[2] = std::to_string(row.sampleRate);
    // Set outside the staged branch: a capture that gave no gain may still have a loudness.
    f[9] = csvNumber(row.run.loudnessLufs);
    if (row.staged()) {
      f[3] = modeWord(a.heard);
      f[4] = isCloseCall(row.run) ? "true" : "false";
      f[5] = modeWord(a.stagedAs);
      f[6] = csvNumber(a.rmsDb);
      f[7] = csvNumber(a.peakDb);
      f[8] = csvNumber(a.crestDb);
      f[10] = csvNumber(a.targetDb);
      f[11] = csvNumber(a.gainDb);
      f[12] = a.peakHeld ? "true" : "false";
    } else {
      f[15] = tableRow(row).substr(11);
    }
    if (row.copyTried && row.copy.written) {
      f[13] = in.copyPath;
      f[14] = csvNumber(row.copy.gainDb);
    } else if (row.copyTried) {
      // A staged file whose copy failed keeps its measurements and carries the copy's error in the
      // last column.
      f[15] = row.copy.error;
    }
  } else {
    f[15] = row.error;
  }
  std::string line;
  for (std::size_t i = 0; i < f.size(); ++i) line += (i ? "," : "") + csvField(f[i]);
  return line;
}

// --- progress ------------------------------------------------------------

class ProgressLine {
 public:
  // The clock starts here, so the object is built just before the batch runs; elapsed also
  // supplies the wall time of the summary. bytes is the size of all inputs together.
  ProgressLine(bool shown, std::size_t files, long long bytes)
      : shown_(shown), files_(files), bytes_(bytes), start_(std::chrono::steady_clock::now()) {}

  double elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

  void show(const StageProgress& p) {
    if (!shown_) return;
    const double t = elapsed();
    const double audio = static_cast<double>(p.audioMillis.load()) / 1000;
    const long long bytes = p.bytes.load();
    std::string line = format("stage: %lld of %zu files, %.0f s of audio per second", p.files.load(), files_,
                              t > 0 ? audio / t : 0.0);
    // Time left from the bytes still to read at the rate read so far.
    if (bytes > 0 && bytes < bytes_) {
      // Assumes the rest is read at the average rate so far: 25 of 100 MB read in 10 s gives 10 *
      // 75 / 25 = 30 s left. The test above keeps out a division by zero and a finished batch.
      const double left = t * static_cast<double>(bytes_ - bytes) / static_cast<double>(bytes);
      line += ", " + durationText(left) + " left";
    }
    // Returns to the start of the line and erases it, with no newline, so each call redraws in
    // place and a shorter text leaves no remains of a longer one.
    std::fprintf(stderr, "\r\033[K%s", line.c_str());
    std::fflush(stderr);
    drawn_ = true;
  }
  // Before anything else is printed to the same terminal.
  void clear() {
    // Nothing drawn means nothing to erase, which also keeps the escape codes out of a standard
    // error that is not a terminal.
    if (!drawn_) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    drawn_ = false;
  }

 private:
  bool shown_;
  std::size_t files_;
  long long bytes_;
  std::chrono::steady_clock::time_point start_;
  bool drawn_ = false;
};

// The picture names in DIR: each file's "NAME.png" once, "overview.png" kept for the batch.
std::vector<std::string> pictureNames(const std::vector<StageInput>& inputs, const char* dir) {
  std::vector<std::string> names;
  // Seeding the list with "overview" makes an input called overview.wav draw to overview-2.png,
  // leaving overview.png to the batch.
  std::vector<std::string> taken = {"overview"};
  for (const StageInput& in : inputs) {
    std::string stem = baseName(in.path);
    // Drops the last extension only: "kick.v2.wav" becomes "kick.v2". A dot in first place is part
    // of the name, so ".wav" is left whole.
    if (const std::size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem.resize(dot);
    std::string name = stem;
    // Inputs from different folders, or with different extensions, can share a stem: a/kick.wav
    // and b/kick.flac give kick.png and kick-2.png. One name is added per input, so the result is
    // indexed like inputs.
    for (int k = 2; std::find(taken.begin(), taken.end(), name) != taken.end(); ++k)
      name = stem + "-" + std::to_string(k);
    taken.push_back(name);
    names.push_back(std::string(dir) + "/" + name + ".png");
  }
  return names;
}

}  // namespace

int runStage(int argc, char** argv) {
  Options o;
  if (const int r = parse(argc, argv, o); r >= 0) return r;
  // Both folders are checked before any file is listed or staged, so a mistyped folder ends the
  // command at once and not after a long batch.
  for (const auto& [option, dir] : {std::pair{"--write", o.stage.write}, std::pair{"--plots", o.plots}}) {
    if (!dir) continue;
    if (const std::string trouble = folderTrouble(option, dir); !trouble.empty()) {
      std::fprintf(stderr, "levelsinline: stage: %s\n", trouble.c_str());
      return 1;
    }
  }
  o.stage.pictures = o.plots != nullptr;

  const std::vector<StageInput> inputs = listInputs(o.operands, o.recursive, o.stage.write);
  const std::vector<std::string> pictures = o.plots ? pictureNames(inputs, o.plots) : std::vector<std::string>();
  long long bytes = 0;
  // The width of the heading "file", the least the column can be.
  std::size_t nameWidth = 4;
  for (const StageInput& in : inputs) {
    bytes += in.bytes;
    nameWidth = std::max(nameWidth, columns(in.path));
  }
  // One very long path would push the whole table to the right. Paths over 48 columns are still
  // printed in full and only shift their own row.
  nameWidth = std::min<std::size_t>(nameWidth, 48);

  ProgressLine progressLine(::isatty(STDERR_FILENO) == 1, inputs.size(), bytes);
  StageProgress progress;
  StageOverview overview;
  overview.title = "Staged batch";
  overview.settings = o.stage.capture.settings;
  Painter painter;
  // failed counts troubles, not files: one file may add to it for its staging, its copy and its
  // picture. Only whether it is zero matters, for the exit status.
  int failed = 0, written = 0, lowered = 0;
  double audioSeconds = 0;
  std::vector<std::string> notes;  // after the table: copies and pictures

  // JSON goes out a row at a time too: {"files": [rows...], "summary": {...}}.
  if (o.output == Output::Json) {
    // The array opened here is filled by onRow and closed after the batch together with the
    // summary, so the output is complete JSON only at the end.
    std::printf("{\"files\": [");
  } else if (o.output == Output::Csv) {
    std::string head;
    for (const char* c : kCsvColumns) head += (head.empty() ? "" : ",") + std::string(c);
    std::printf("%s\n", head.c_str());
  } else {
    std::printf("%s  %s\n", padded("file", nameWidth).c_str(),
                format(kTableHead, "format", "heard", "RMS", "peak", "crest", "LUFS", "target", "gain", "ceiling").c_str());
  }

  // Handles one finished row: counts it, adds it to the overview, writes its picture and prints
  // it. It changes the totals, notes and painter without a lock, so calls must not overlap.
  auto onRow = [&](std::size_t i, StageRow& row) {
    const StageInput& in = inputs[i];
    if (!row.staged()) ++failed;
    if (row.error.empty()) {
      audioSeconds += static_cast<double>(row.frames) / row.sampleRate;
    }
    if (row.staged()) {
      const vuvir::Analysis& a = row.run.result;
      overview.stems.push_back({baseName(in.path), a.stagedAs, a.rmsDb, a.gainDb, a.peakHeld, isCloseCall(row.run)});
    } else {
      ++overview.notStaged;
    }
    if (row.copyTried && row.copy.written) {
      ++written;
      if (row.copy.lowered) {
        ++lowered;
        notes.push_back(format("%s: %+.1f dB instead of %+.1f dB, so that a louder part outside the capture stays under the ceiling",
                               in.copyPath.c_str(), row.copy.gainDb, row.run.result.gainDb));
      }
    } else if (row.copyTried) {
      ++failed;
      notes.push_back(row.copy.error);
    }
    if (row.picture) {
      if (const std::string why = writeCapturePicture(painter, *row.picture, o.scale, pictures[i]); !why.empty()) {
        ++failed;
        notes.push_back(why);
      }
      // Lets the capture's picture data go as soon as it is drawn, whether or not the file could
      // be written.
      row.picture.reset();
    }
    if (!row.warning.empty()) notes.push_back(in.path + ": " + row.warning);
    // The table and the progress line may share a terminal, so the line is erased before the row
    // is printed and drawn again after it.
    progressLine.clear();
    if (o.output == Output::Json) {
      json::Writer w;
      w.beginObject();
      rowMembers(w, in, row);
      w.endObject();
      // The comma goes in front of each row but index 0, which therefore has to arrive first for
      // the JSON to be well formed.
      std::printf("%s\n  %s", i == 0 ? "" : ",", w.text().c_str());
    } else if (o.output == Output::Csv) {
      std::printf("%s\n", csvRow(in, row).c_str());
    } else {
      std::string line = padded(in.path, nameWidth) + "  " + tableRow(row);
      // Removes the blanks left by an empty ceiling column.
      line.erase(line.find_last_not_of(' ') + 1);
      std::printf("%s\n", line.c_str());
    }
    // Sends the row out before the progress line is drawn on the other stream, and lets a reader
    // on a pipe see it at once.
    std::fflush(stdout);
    progressLine.show(progress);
  };
  runBatch(inputs, o.stage, progress, onRow, [&] { progressLine.show(progress); });
  progressLine.clear();

  std::string overviewPath;
  if (o.plots) {
    overviewPath = std::string(o.plots) + "/overview.png";
    std::vector<std::uint8_t> png;
    const auto draw = [&overview](NVGcontext* vg, const duzo::PanelFonts& fonts, float) {
      drawStageOverview(vg, fonts, overview);
    };
    std::string why;
    // Drawn after the batch because its height and contents depend on all the rows collected by
    // onRow.
    if (!painter.paintPng(kOverviewWidth, overviewHeight(overview), static_cast<float>(o.scale), draw,
                          {{"Software", "levelsinline stage"}}, png)) {
      why = "cannot draw '" + overviewPath + "': " + painter.error();
    } else {
      why = writePictureFile(png, overviewPath);
    }
    if (!why.empty()) {
      ++failed;
      notes.push_back(why);
    }
  }

  const double wall = progressLine.elapsed();
  // Files with a gain, even if their copy or picture failed: 10 inputs of which 2 were not staged
  // give 8, whatever failed says.
  const int staged = static_cast<int>(inputs.size()) - overview.notStaged;
  if (o.output == Output::Json) {
    json::Writer w;
    w.beginObject(json::Writer::Wrap::Lines);
    w.member("staged", staged);
    w.member("notStaged", overview.notStaged);
    w.member("audioSeconds", audioSeconds);
    w.member("wallSeconds", wall);
    if (o.stage.write) w.member("copiesWritten", written);
    if (o.plots) w.member("overview", overviewPath);
    w.key("notes");
    w.beginArray(json::Writer::Wrap::Lines);
    for (const std::string& n : notes) w.string(n);
    w.endArray();
    w.endObject();
    std::printf("\n],\n\"summary\": %s}\n", w.text().c_str());
  } else if (o.output == Output::Table) {
    std::printf("\nstaged %d of %zu files: %s of audio in %.1f s (%.0f s of audio per second, %d at once)\n", staged,
                inputs.size(), durationText(audioSeconds).c_str(), wall, wall > 0 ? audioSeconds / wall : 0.0,
                o.stage.jobs);
    if (o.stage.write)
      std::printf("wrote %d staged cop%s into %s%s\n", written, written == 1 ? "y" : "ies", o.stage.write,
                  lowered ? format(", %d with the gain lowered to keep under the ceiling", lowered).c_str() : "");
    if (o.plots) std::printf("pictures in %s, the batch in %s\n", o.plots, overviewPath.c_str());
    for (const std::string& n : notes) std::printf("  %s\n", n.c_str());
  } else {
    // CSV has no place for notes, so they go to standard error and standard output stays a plain
    // table.
    for (const std::string& n : notes) std::fprintf(stderr, "levelsinline: stage: %s\n", n.c_str());
  }
  return failed > 0 ? 1 : 0;
}

}  // namespace tools
