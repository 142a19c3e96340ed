#pragma once
// The reports of a program as one observer of its simulations: every hook hands the run's counts
// to the writers of the report files it concerns. Where each file is written:
//   dayreport.out, output_day_*.xls, dayag*.out, ExcDayAG*.xls   daily_reports.cpp
//   weekreport.out, weekag*.out                                  weekly_reports.cpp
//   weekreportsum.out, weekreportsumexcel.xls                    weekly_averages_report.cpp
//   summary.out                                                  summary_report.cpp
//   simdata.out                                                  simdata_report.cpp
//   outcome.out                                                  outcome_report.cpp
//   standard output (progress table, school closings)            progress_output.cpp
// Daily, weekly and per-simulation figures are differences of counters that are never reset,
// taken against base values kept here and in the weekly reports.

#include <cstdint>
#include <cstdio>

#include "config/parameters.hpp"
#include "engine/run_observer.hpp"
#include "population/community.hpp"
#include "reports/attack_rates.hpp"
#include "reports/daily_reports.hpp"
#include "reports/outcome_report.hpp"
#include "reports/outcome_tally.hpp"
#include "reports/report_files.hpp"
#include "reports/weekly_reports.hpp"

namespace orvane {

/// About how many bytes the seventeen reports of `simulations` simulations of `popsize` persons take
/// (a little more rather than less).
std::uint64_t estimated_report_bytes(std::int32_t popsize, std::int32_t simulations);

class Reports : public RunObserver {
 public:
  /// Takes every table the simulations fill, so that no hook allocates. Throws std::runtime_error
  /// when the scratch file of the infection histories cannot be created.
  Reports(const Community& community, const Parameters& params, Variant variant, ReportFiles& files,
          std::FILE* out);

  /// The progress heading.
  void all_started() override;
  /// The headings of the simulation's blocks in the daily and weekly files.
  void run_started(std::int32_t simulation) override;
  /// The day's lines in the daily and weekly files; a week block on days 7, 14, ..., 84.
  void day_finished(const RunState& run) override;
  void school_closed(SchoolLevel level, std::int32_t record, std::int32_t day) override;
  /// The end-of-run accounting and progress line, then the simulation's totals in the daily files.
  void run_finished(const RunState& run) override;
  /// The statistics over all simulations; closes every report file.
  void all_finished(const RunState& run) override;

 private:
  const Community& community_;
  const Parameters& params_;
  ReportFiles& files_;
  std::FILE* out_;
  std::int32_t simulation_ = 0;

  OutcomeTally day_base_;  ///< the counters at the end of the previous day
  OutcomeTally run_base_;  ///< by age group: the counters at the end of the previous simulation
  DailyReports daily_;
  WeeklyReports weekly_;
  AttackRates attack_rates_;
  InfectionHistories infection_histories_;

 public:
  /// Bytes beside the reports that the run needs until it ends.
  std::uint64_t scratch_bytes() const { return infection_histories_.scratch_bytes(); }
};

}  // namespace orvane
