// An X server of the test process's own: Xvfb started on a free display
// (-displayfd) and stopped with the object; DISPLAY points at it meanwhile.
// Tests skip when Xvfb is not installed (scripts/install-deps.sh --tests
// installs it, so in CI they run).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace xtest {

inline constexpr const char* kXvfb = "/usr/bin/Xvfb";

inline bool xvfbInstalled() { return ::access(kXvfb, X_OK) == 0; }

class Xvfb {
 public:
  // `extra` arguments go to Xvfb (for example {"-extension", "GLX"}).
  explicit Xvfb(std::vector<std::string> extra = {}, const char* screen = "1600x1200x24") {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      // The server goes with the test process, however that ends.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      ::close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      std::vector<std::string> args = {kXvfb, "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
      args.insert(args.end(), extra.begin(), extra.end());
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      const int devnull = ::open("/dev/null", O_WRONLY);
      if (devnull >= 0) {
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
      }
      ::execv(kXvfb, argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    // The server writes its display number when it is ready; a slow machine
    // gets plenty of time.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (::poll(&p, 1, 30000) > 0) {
      char c;
      if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    ::close(fds[0]);
    if (number.empty()) return;
    display_ = ":" + number;
    ::setenv("DISPLAY", display_.c_str(), 1);
  }
  ~Xvfb() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  bool ok() const { return !display_.empty(); }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace xtest
