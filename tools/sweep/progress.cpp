/*
 * Shows sweep progress, either as a one-line bar redrawn on a terminal or as one plain line per
 * finished run. The caller reports each start and finish with the current count of running runs.
 * finished updates the done and failed counts before anything is printed, and close erases the bar
 * at the end.
 */
#include "progress.hpp"

namespace orvane::sweep {

Progress::Progress(std::size_t total, bool terminal, std::FILE* out)
    : total_(total), terminal_(terminal), out_(out), start_(std::chrono::steady_clock::now()) {}

void Progress::started(std::size_t running) {
  if (terminal_) draw(running);
}

void Progress::finished(const Run& run, bool ok, std::size_t running) {
  ++done_;
  if (!ok) ++failed_;
  if (terminal_) {
    // "\r\033[K" returns to the start of the line and clears it, so the failure line replaces the
    // bar and the bar is redrawn below it.
    if (!ok) std::fprintf(out_, "\r\033[Kfailed: %s\n", run.name.c_str());
    draw(running);
    return;
  }
  std::fprintf(out_, "%s %s (%zu of %zu done, %zu failed)\n", ok ? "done" : "failed", run.name.c_str(), done_,
               total_, failed_);
  std::fflush(out_);
}

void Progress::draw(std::size_t running) {
  constexpr std::size_t kWidth = 30;
  // With total 0 the bar is drawn full; 7 of 20 done gives 7*30/20 = 10 '#'.
  const std::size_t filled = total_ == 0 ? kWidth : done_ * kWidth / total_;
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  char left[32] = "?";
  if (done_ > 0) {
    // The time left is the elapsed time per finished run times the runs left: 120 s for 4 of 10
    // gives 30*6 = 180 s, shown "3m00s". Before the first run finishes it stays "?".
    const long seconds =
        static_cast<long>(elapsed / static_cast<double>(done_) * static_cast<double>(total_ - done_));
    std::snprintf(left, sizeof left, "%ldm%02lds", seconds / 60, seconds % 60);
  }
  std::fprintf(out_, "\r\033[K[%s%s] %zu/%zu done, %zu running, %zu failed, %s left",
               std::string(filled, '#').c_str(), std::string(kWidth - filled, '.').c_str(), done_, total_,
               running, failed_, left);
  std::fflush(out_);
}

double Progress::elapsed_seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void Progress::close() {
  if (terminal_) {
    std::fprintf(out_, "\r\033[K");
    std::fflush(out_);
  }
}

}  // namespace orvane::sweep
