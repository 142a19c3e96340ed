#pragma once
// Watches a run from outside the engine: forwards every hook to the reports, flushes standard
// output after each line a user may be waiting for, keeps a live progress line on a terminal and
// stops the run at the next day when a signal arrived or a report could not be written.

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "engine/run_observer.hpp"
#include "reports/report_files.hpp"

namespace orvane {

/// A run that cannot finish: the message says why, in one line.
class RunFailure : public std::runtime_error {
 public:
  explicit RunFailure(const std::string& message) : std::runtime_error(message) {}
};

/// For the life of the object, the signals that end a run are held back (and looked at between
/// days), and a file-size limit makes a write fail instead of killing the process.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  /// Throws RunFailure naming a signal that arrived, after taking it off the pending set.
  void check() const;

 private:
  sigset_t held_{};
  sigset_t previous_mask_{};
  struct sigaction previous_xfsz_ {};
};

class RunMonitor final : public RunObserver {
 public:
  /// `live` is the terminal for the progress line, or null.
  RunMonitor(RunObserver& reports, const ReportFiles& files, const StopSignals& signals, std::FILE* out,
             std::FILE* live, std::int32_t simulations);
  ~RunMonitor() override;

  /// Throws RunFailure when the run must stop: a signal, a report or standard output that could
  /// not be written.
  void check() const;
  /// Erases the live progress line.
  void clear_live();

  void all_started() override;
  void run_started(std::int32_t simulation) override;
  void day_finished(const RunState& run) override;
  void school_closed(SchoolLevel level, std::int32_t record, std::int32_t day) override;
  void run_finished(const RunState& run) override;
  /// Throws RunFailure when a report could not be written or a signal arrived.
  void all_finished(const RunState& run) override;

 private:
  RunObserver& reports_;
  const ReportFiles& files_;
  const StopSignals& signals_;
  std::FILE* out_;
  std::FILE* live_;
  std::int32_t simulations_;
  std::int32_t simulation_ = 0;
  bool live_shown_ = false;
  int out_error_ = 0;  ///< errno of the first failed write on standard output

  void flush_out();
};

}  // namespace orvane
