// Whole small files in and out, with every failure reported: inputs are
// bounded (a directory or an endless device gives a clear error, not an
// exception or an exhausted memory), and outputs check every write and the
// final close (a full disk is a failure, not a silent success).
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

namespace tools {

// Reads the whole file at `path` if it holds at most `limit` bytes. False
// with a short reason in `why` ("is a directory", "is larger than 1 MiB", or
// the system's words).
bool readBounded(const char* path, std::size_t limit, std::vector<unsigned char>& out, std::string& why);
bool readBounded(const char* path, std::size_t limit, std::string& out, std::string& why);

// Writes `n` bytes to `path`, replacing its content.
enum class WriteStatus {
  Ok,
  CannotOpen,  // the path cannot be created or opened (no such folder, no permission)
  Failed,      // opened, but a write or the close failed (a full disk); `why` says how
};
WriteStatus writeWhole(const char* path, const void* data, std::size_t n, std::string& why);

// A file written under a temporary name in the folder of its final name
// and renamed over it once complete: no half-written file ever stands under
// the final name, and a file already there stays whole until replaced.
class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();  // removes the temporary file unless committed
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates ".NAME.PID-N.part" beside `finalPath`. False with the system's
  // reason in `why` (no such folder, no permission).
  bool open(const std::string& finalPath, std::string& why);
  int fd() const { return fd_; }
  // Flushes the data to the disk, closes and renames; false with the reason
  // in `why` (a full disk), and the temporary file is removed.
  bool commit(std::string& why);

 private:
  void discard();

  std::string final_;
  std::string temp_;
  int fd_ = -1;
};

// writeWhole through an AtomicFile.
WriteStatus writeWholeAtomic(const char* path, const void* data, std::size_t n, std::string& why);

// True when both paths name one existing file (same device and inode), by
// whatever names, links or relative paths.
bool sameFile(const char* a, const char* b);

// Whether `path` can be written, found out without changing what is there:
// an existing file is opened for writing (not truncated), a missing one is
// created and removed again. False with the system's words in `why`.
bool canWrite(const char* path, std::string& why);

// True when both paths name one file, existing or not: sameFile, or the
// same name in the same folder (by whatever path to that folder).
bool samePlace(const char* a, const char* b);

// A file named on the command line: how a message names it ("--out", "OUT",
// "the input file") and its path (null when not given).
struct NamedFile {
  const char* label;
  const char* path;
};

// Before anything is played: every output given can be written, and names
// neither an input nor another output. Empty when so; else one line.
std::string checkOutputs(std::initializer_list<NamedFile> inputs, std::initializer_list<NamedFile> outputs);

// "1 MiB", "64 KiB", "512 bytes": a limit as an error message quotes it.
std::string sizeText(std::size_t bytes);

}  // namespace tools
