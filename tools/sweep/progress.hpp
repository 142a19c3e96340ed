#pragma once
// What a sweep shows while its runs go: runs done, running and failed, with a time estimate; a bar on a
// terminal, one line per finished run otherwise.

#include <chrono>
#include <cstdio>

#include "run_directory.hpp"

namespace orvane::sweep {

class Progress {
 public:
  Progress(std::size_t total, bool terminal, std::FILE* out);
  void started(std::size_t running);
  void finished(const Run& run, bool ok, std::size_t running);
  /// Erases the bar so that the lines after it start clean.
  void close();
  /// Adds the wall time of one finished run, from its start to its end.
  void add_run_seconds(double seconds) { run_seconds_ += seconds; }
  double run_seconds() const { return run_seconds_; }
  double elapsed_seconds() const;

 private:
  void draw(std::size_t running);
  std::size_t total_;
  std::size_t done_ = 0;
  std::size_t failed_ = 0;
  double run_seconds_ = 0;
  bool terminal_;
  std::FILE* out_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace orvane::sweep
