#pragma once
// The weekly report files: weekreport.out (the three counts) and weekagilln.out, weekaghosp.out,
// weekagdead.out (by age group). They repeat every daily line and add a week block on days 7, 14,
// ..., 84; the week counts are kept for weekreportsum.out.

#include <array>
#include <cstdint>

#include "config/model_sizes.hpp"
#include "reports/outcome_tally.hpp"
#include "reports/report_files.hpp"

namespace orvane {

/// By outcome and week 1..12 (column w - 1): the week's counts summed over the simulations so far,
/// in simulation order, so that the averages need no row per simulation.
using WeekTotals = std::array<std::array<double, kWeeksPerRun>, kOutcomeCount>;

class WeeklyReports {
 public:
  WeeklyReports(ReportFiles& files, std::int32_t popsize);

  void write_headings(std::int32_t simulation);
  /// The day's new counts `today`; on the last day of a week also the week block, from `now`.
  void write_day(std::int32_t day, const OutcomeTally& today, const OutcomeTally& now);
  /// The next simulation counts its weeks from 1 again.
  void end_run();
  void close();

  const WeekTotals& totals() const { return totals_; }
  /// The most weeks any simulation had.
  std::int32_t max_week_number() const { return max_week_number_; }

 private:
  void write_week(const OutcomeTally& now);

  ReportFiles& files_;
  std::int32_t popsize_;
  std::int32_t simulation_ = 0;
  std::int32_t week_number_ = 0;
  std::int32_t max_week_number_ = 0;
  OutcomeTally week_base_;  ///< the counters at the end of the previous week
  std::array<float, kOutcomeCount> week_sum_{};
  WeekTotals totals_{};
};

}  // namespace orvane
