/*
 * StopSignals blocks the stop signals for its lifetime, and check() polls for them. RunMonitor
 * passes each engine hook to the reports first and then does its own work. After every day and at
 * the end it calls check(), so a signal, a failed report or a failed flush of standard output ends
 * the run as a RunFailure between days. The live line is erased before any other output.
 */
#include "driver/run_monitor.hpp"

#include <pthread.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "engine/run_state.hpp"

namespace orvane {
namespace {

// SIGPIPE is held here too, so a write to a closed pipe fails with EPIPE and ends the run with a
// message.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

const char* signal_name(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGQUIT:
      return "SIGQUIT";
    case SIGPIPE:
      return "SIGPIPE";
    default:
      return "a signal";
  }
}

}  // namespace

StopSignals::StopSignals() {
  sigemptyset(&held_);
  for (const int s : kStopSignals) sigaddset(&held_, s);
  pthread_sigmask(SIG_BLOCK, &held_, &previous_mask_);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // With SIGXFSZ ignored, a write past the file-size limit fails with EFBIG instead of killing the
  // process.
  sigaction(SIGXFSZ, &ignore, &previous_xfsz_);
}

StopSignals::~StopSignals() {
  sigaction(SIGXFSZ, &previous_xfsz_, nullptr);
  pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
}

void StopSignals::check() const {
  sigset_t pending;
  sigemptyset(&pending);
  // If the pending set cannot be read, nothing is reported for this day.
  if (sigpending(&pending) != 0) return;
  for (const int s : kStopSignals) {
    if (sigismember(&pending, s) != 1) continue;
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, s);
    const timespec now{0, 0};
    sigtimedwait(&one, nullptr, &now);  // taken, so that restoring the mask does not deliver it
    // Signals are looked for in kStopSignals order, and only the first one found is taken and
    // reported.
    throw RunFailure(std::string("stopped by ") + signal_name(s));
  }
}

RunMonitor::RunMonitor(RunObserver& reports, const ReportFiles& files, const StopSignals& signals,
                       std::FILE* out, std::FILE* live, std::int32_t simulations)
    : reports_(reports),
      files_(files),
      signals_(signals),
      out_(out),
      live_(live),
      simulations_(simulations) {}

RunMonitor::~RunMonitor() {
  clear_live();
}

void RunMonitor::check() const {
  signals_.check();
  if (const std::string problem = files_.failure(); !problem.empty()) throw RunFailure(problem);
  if (out_error_ != 0)
    throw RunFailure(std::string("standard output: writing the progress table failed: ") +
                     std::strerror(out_error_));
}

void RunMonitor::flush_out() {
  // errno is cleared first so that a failed flush that sets no errno is still recorded, as EIO;
  // only the first error is kept.
  errno = 0;
  if ((std::fflush(out_) != 0 || std::ferror(out_) != 0) && out_error_ == 0)
    out_error_ = errno != 0 ? errno : EIO;
}

void RunMonitor::clear_live() {
  if (!live_shown_) return;
  // Carriage return, then erase to the end of the line, so the next output starts on a blank line.
  std::fputs("\r\033[K", live_);
  std::fflush(live_);
  live_shown_ = false;
}

void RunMonitor::all_started() {
  reports_.all_started();
  flush_out();
}

void RunMonitor::run_started(std::int32_t simulation) {
  simulation_ = simulation;
  reports_.run_started(simulation);
}

void RunMonitor::day_finished(const RunState& run) {
  reports_.day_finished(run);
  if (live_ != nullptr) {
    std::fprintf(live_, "\rsimulation %d of %d, day %d of %d", simulation_, simulations_, run.day,
                 kDaysPerRun);
    std::fflush(live_);
    live_shown_ = true;
  }
  check();
}

void RunMonitor::school_closed(SchoolLevel level, std::int32_t record, std::int32_t day) {
  // Erased first so that the closing line does not land on the progress line when both go to one
  // terminal.
  clear_live();
  reports_.school_closed(level, record, day);
  flush_out();
}

void RunMonitor::run_finished(const RunState& run) {
  clear_live();
  reports_.run_finished(run);
  flush_out();
}

void RunMonitor::all_finished(const RunState& run) {
  clear_live();
  reports_.all_finished(run);
  check();
}

}  // namespace orvane
