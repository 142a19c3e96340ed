// weekreport.out, weekagilln.out, weekaghosp.out, weekagdead.out.
#include "reports/weekly_reports.hpp"

#include "reports/report_format.hpp"

namespace orvane {
namespace {

// This table is indexed by Outcome value, so its order must follow the outcomes' order.
constexpr ReportFile kByAgeGroup[kOutcomeCount] = {kWeekAgIlln, kWeekAgHosp, kWeekAgDead};

}  // namespace

WeeklyReports::WeeklyReports(ReportFiles& files, std::int32_t popsize) : files_(files), popsize_(popsize) {}

void WeeklyReports::write_headings(std::int32_t simulation) {
  simulation_ = simulation;
  const BlockHeading headings[] = {
      {kWeekReport, "\n\n### WEEKLY REPORT FOR NEW ILLNESS, HOSPITALLZED & DEATH ### \n\n", kCountColumns,
       false},
      {kWeekAgIlln, "\n\n### WEEKLY REPORT FOR NEW ILLNESS BY AGE GROUP ### \n\n", "DAYS\tNIlln", true},
      {kWeekAgHosp, "\n\n### WEEKLY REPORT FOR NEW HOSPITALIZED BY AGE GROUP ### \n\n", "DAYS\tNHosp", true},
      {kWeekAgDead, "\n\n### WEEKLY REPORT FOR NEW DEATH ### \n\n", "DAYS\tNDead", true},
  };
  for (const BlockHeading& h : headings) write_block_heading(files_, h, simulation);
}

// `today` feeds every daily line; `now` is read only when the day closes a week.
void WeeklyReports::write_day(std::int32_t day, const OutcomeTally& today, const OutcomeTally& now) {
  const auto& n = today.total;
  std::fprintf(files_[kWeekReport], "%i\t\t%i\t\t%i\t\t%i\t\t\n", day, n[kInfections], n[kHospitalizations],
               n[kDeaths]);
  for (const Outcome o : kOutcomes)
    write_age_group_line(files_[kByAgeGroup[o]], "", day, n[o], today.by_age_group[o], "\n");
  // Only days 7, 14, 21 and so on write a week block; other days add to the coming week through
  // week_base_.
  if (day % kDaysPerWeek == 0) write_week(now);
}

void WeeklyReports::write_week(const OutcomeTally& now) {
  // Week numbers restart at 1 in each run (see end_run), while max_week_number_ keeps the largest
  // over all runs for the averages.
  ++week_number_;
  if (max_week_number_ < week_number_) max_week_number_ = week_number_;
  // The counters are never reset, so the week's counts are the current counters minus those at the
  // end of the previous week.
  const OutcomeTally week = difference(now, week_base_);
  const auto& n = week.total;

  std::FILE* report = files_[kWeekReport];
  std::fprintf(report, "Week %i \t%i\t\t%i\t\t%i\n\n", week_number_, n[kInfections], n[kHospitalizations],
               n[kDeaths]);
  std::fprintf(report, "WEEK PROPORTION OF ILLNESS, HOSPITALIZED, DEATH WITH POPSIZE %i\n", popsize_);
  // The week's counts pass through float on their way to the averages and the running sums.
  std::array<float, kOutcomeCount> as_float{};
  for (const Outcome o : kOutcomes) {
    as_float[o] = static_cast<float>(n[o]);
    // Weeks past kWeeksPerRun are still printed, but they are not added to the averaged totals,
    // which have only that many columns.
    if (week_number_ <= kWeeksPerRun) totals_[o][week_number_ - 1] += as_float[o];
  }
  std::fprintf(report, "Proportion\t%6.6f\t%6.6f\t%6.6f\n", static_cast<double>(as_float[kInfections]),
               static_cast<double>(as_float[kHospitalizations]), static_cast<double>(as_float[kDeaths]));
  // week_sum_ is the running sum of this run's week counts, and end_run clears it.
  for (const Outcome o : kOutcomes) week_sum_[o] += as_float[o];
  std::fprintf(report, "Sum Wk Pp\t%6.6f\t%6.6f\t%6.6f\n\n\n", static_cast<double>(week_sum_[kInfections]),
               static_cast<double>(week_sum_[kHospitalizations]), static_cast<double>(week_sum_[kDeaths]));
  for (const Outcome o : kOutcomes)
    write_age_group_line(files_[kByAgeGroup[o]], "WK ", week_number_, n[o], week.by_age_group[o],
                         "\n\n\n\n\n");
  // Moving the base here makes the next week start from today's counters; otherwise each week
  // would repeat every count since the base was last set.
  week_base_ = now;
}

void WeeklyReports::end_run() {
  // The run counters start from zero again; the by-age-group counters carry on over all runs.
  week_base_.total = {};
  // The next run's first week block is numbered 1 again, and its running sums start from zero.
  week_number_ = 0;
  week_sum_ = {};
}

void WeeklyReports::close() {
  // Only the four files this class writes are closed.
  for (const ReportFile f : {kWeekReport, kWeekAgIlln, kWeekAgHosp, kWeekAgDead}) files_.close(f);
}

}  // namespace orvane
