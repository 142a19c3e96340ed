#pragma once
// Stop requests and child ends as readable events while the sweep waits for its runs.

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace orvane::sweep {

/// SIGINT, SIGTERM, SIGHUP and SIGCHLD arrive on a descriptor while an engine runs, so no handler and no
/// global flag are needed; the old mask comes back when the engine ends. SIGHUP (a closed terminal or ssh
/// session) stops the sweep like Ctrl-C, unless the sweep was started with it ignored (nohup).
class SignalQueue {
 public:
  SignalQueue() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGCHLD}) sigaddset(&set, s);
    struct sigaction hangup {};
    if (sigaction(SIGHUP, nullptr, &hangup) == 0 && hangup.sa_handler != SIG_IGN) sigaddset(&set, SIGHUP);
    sigprocmask(SIG_BLOCK, &set, &old_);
    fd_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  }
  ~SignalQueue() {
    if (fd_ >= 0) close(fd_);
    sigprocmask(SIG_SETMASK, &old_, nullptr);
  }
  SignalQueue(const SignalQueue&) = delete;
  SignalQueue& operator=(const SignalQueue&) = delete;

  const sigset_t& old_mask() const { return old_; }
  /// Waits up to `timeout_ms` (or until a child ends); true when a stop signal came.
  bool wait_stop(int timeout_ms) {
    pollfd p{fd_, POLLIN, 0};
    poll(&p, 1, timeout_ms);
    bool stop = false;
    signalfd_siginfo info;
    while (read(fd_, &info, sizeof info) == sizeof info) {
      if (info.ssi_signo != SIGCHLD) stop = true;
    }
    return stop;
  }

 private:
  sigset_t old_;
  int fd_ = -1;
};

}  // namespace orvane::sweep
