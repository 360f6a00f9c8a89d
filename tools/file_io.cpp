/*
 * Reads whole files up to a size limit, writes them directly or by way of a temporary file, and
 * checks output paths before work begins. Failures come back as a return value with the reason in
 * a string. An AtomicFile is opened, written through its descriptor and committed, in that order;
 * until the commit succeeds the final path is untouched, and dropping the object removes the
 * temporary file. checkOutputs compares paths by device and inode before it tries each output for
 * writing.
 */
#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace tools {

namespace {

template <typename Buffer>
bool readBoundedInto(const char* path, std::size_t limit, Buffer& out, std::string& why) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  struct stat st {};
  // Opening a folder for reading succeeds, so it is caught here. st starts zeroed, so after a
  // failed fstat it does not look like a folder and errno is reported.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    why = S_ISDIR(st.st_mode) ? "is a directory" : std::strerror(errno);
    ::close(fd);
    return false;
  }
  out.clear();
  // Read one byte past the limit to tell "exactly the limit" from "more";
  // devices and pipes report no size, so the count is what decides.
  char buf[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::strerror(errno);
      ok = false;
      break;
    }
    if (n == 0) break;
    // Tested before appending, so out never grows past the limit: with a limit of 100000, a second
    // full read of 65536 bytes would make 131072 and is refused.
    if (out.size() + static_cast<std::size_t>(n) > limit) {
      why = "is larger than " + sizeText(limit);
      ok = false;
      break;
    }
    out.insert(out.end(), buf, buf + n);
  }
  ::close(fd);
  // A failed read leaves no partial contents behind.
  if (!ok) out.clear();
  return ok;
}

}  // namespace

bool readBounded(const char* path, std::size_t limit, std::vector<unsigned char>& out, std::string& why) {
  return readBoundedInto(path, limit, out, why);
}

bool readBounded(const char* path, std::size_t limit, std::string& out, std::string& why) {
  return readBoundedInto(path, limit, out, why);
}

namespace {

// Writes all n bytes; false with the reason.
bool writeAll(int fd, const void* data, std::size_t n, std::string& why) {
  const char* p = static_cast<const char*>(data);
  std::size_t left = n;
  while (left > 0) {
    const ssize_t w = ::write(fd, p, left);
    if (w < 0 && errno == EINTR) continue;
    // write may take fewer bytes than asked, hence the loop; a result of 0 counts as failure, as
    // retrying it could loop forever.
    if (w <= 0) {
      why = w < 0 ? std::strerror(errno) : "nothing was written";
      return false;
    }
    p += w;
    left -= static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

// Opening empties an existing file, so after Failed the old contents are gone and part of the new
// may be there.
WriteStatus writeWhole(const char* path, const void* data, std::size_t n, std::string& why) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    why = std::strerror(errno);
    return WriteStatus::CannotOpen;
  }
  if (!writeAll(fd, data, n, why)) {
    ::close(fd);
    return WriteStatus::Failed;
  }
  // Some file systems report a failed write only at close.
  if (::close(fd) != 0) {
    why = std::strerror(errno);
    return WriteStatus::Failed;
  }
  return WriteStatus::Ok;
}

AtomicFile::~AtomicFile() { discard(); }

bool AtomicFile::open(const std::string& finalPath, std::string& why) {
  discard();
  const std::size_t slash = finalPath.rfind('/');
  // The temporary file goes in the target's own folder because rename cannot cross file systems:
  // "out/a.wav" may become "out/.a.wav.4321-0.part".
  const std::string folder = slash == std::string::npos ? "" : finalPath.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? finalPath : finalPath.substr(slash + 1);
  // A new name of this process's own, created with O_EXCL so that the
  // umask gives the copy the mode any new file gets.
  static std::atomic<unsigned> counter{0};
  std::string temp;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = folder + "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".part";
    fd_ = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Only a name already in use is worth another try; other errors would repeat.
    if (fd_ >= 0 || errno != EEXIST) break;
  }
  if (fd_ < 0) {
    why = std::strerror(errno);
    return false;
  }
  // Set only once the file exists, so discard never unlinks a name this object did not create.
  final_ = finalPath;
  temp_ = temp;
  return true;
}

bool AtomicFile::commit(std::string& why) {
  if (fd_ < 0) {
    why = "no file open";
    return false;
  }
  // Data is flushed before the rename, so the final name is not given to contents still unwritten.
  // The first error is the one reported.
  bool ok = ::fsync(fd_) == 0;
  if (!ok) why = std::strerror(errno);
  if (::close(fd_) != 0 && ok) {
    why = std::strerror(errno);
    ok = false;
  }
  fd_ = -1;
  if (ok && ::rename(temp_.c_str(), final_.c_str()) != 0) {
    why = std::strerror(errno);
    ok = false;
  }
  // After the rename the temporary name is gone; clearing it makes the discard below do nothing.
  // After a failure it is still set and discard removes the file.
  if (ok) temp_.clear();
  discard();
  return ok;
}

// Can be called repeatedly, since it resets both members.
void AtomicFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

WriteStatus writeWholeAtomic(const char* path, const void* data, std::size_t n, std::string& why) {
  AtomicFile f;
  if (!f.open(path, why)) return WriteStatus::CannotOpen;
  if (!writeAll(f.fd(), data, n, why) || !f.commit(why)) return WriteStatus::Failed;
  return WriteStatus::Ok;
}

bool sameFile(const char* a, const char* b) {
  struct stat sa {}, sb {};
  if (::stat(a, &sa) != 0 || ::stat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool canWrite(const char* path, std::string& why) {
  // O_NONBLOCK: a FIFO without a reader is refused rather than waited for.
  int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC, 0644);
  const bool created = fd >= 0;
  // An existing file is opened without O_TRUNC, so the test leaves its contents alone; one created
  // by the test is removed again.
  if (!created && errno == EEXIST) fd = ::open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  ::close(fd);
  if (created) ::unlink(path);
  return true;
}

namespace {

// The folder part and the last name of a path ("." for a bare name).
void splitPath(const char* path, std::string& folder, std::string& name) {
  const std::string p(path);
  const std::size_t slash = p.find_last_of('/');
  // "a.wav" gives ".", "/a.wav" gives "/" and "out/a.wav" gives "out".
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
  name = slash == std::string::npos ? p : p.substr(slash + 1);
}

}  // namespace

bool samePlace(const char* a, const char* b) {
  struct stat sa {}, sb {};
  const bool hasA = ::stat(a, &sa) == 0, hasB = ::stat(b, &sb) == 0;
  // If just one of the two exists they differ. If neither does, the names and the folders are
  // compared, so "out/a.png" and "./out/a.png" match before either is written.
  if (hasA || hasB) return hasA && hasB && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  std::string folderA, nameA, folderB, nameB;
  splitPath(a, folderA, nameA);
  splitPath(b, folderB, nameB);
  return nameA == nameB && sameFile(folderA.c_str(), folderB.c_str());
}

std::string checkOutputs(std::initializer_list<NamedFile> inputs, std::initializer_list<NamedFile> outputs) {
  for (auto out = outputs.begin(); out != outputs.end(); ++out) {
    // A null path is an option not given.
    if (!out->path) continue;
    for (const NamedFile& in : inputs) {
      if (in.path && samePlace(out->path, in.path))
        return std::string(out->label) + " '" + out->path + "' is " + in.label + "; write to another file";
    }
    // Looks only at earlier outputs, so each pair is compared once.
    for (auto before = outputs.begin(); before != out; ++before) {
      if (before->path && samePlace(out->path, before->path))
        return std::string(out->label) + " '" + out->path + "' is " + before->label + " too; give each its own file";
    }
    std::string why;
    if (!canWrite(out->path, why)) return std::string("cannot write ") + out->label + " '" + out->path + "': " + why;
  }
  return {};
}

std::string sizeText(std::size_t bytes) {
  // Units are used only for exact multiples: 2048 is "2 KiB", 1536 stays "1536 bytes".
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace tools
