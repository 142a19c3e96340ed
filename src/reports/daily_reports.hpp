#pragma once
// The daily report files: dayreport.out and output_day_bas.xls / output_day_itv.xls (the three
// counts), dayagilln.out, dayaghosp.out, dayagdead.out and ExcDayAGilln/hosp/dead_*.xls (the counts
// by age group). Each simulation gets a heading, a line per day and its totals.

#include <cstdint>
#include <string>
#include <string_view>

#include "reports/outcome_tally.hpp"
#include "reports/report_files.hpp"

namespace orvane {

/// The note after each simulation's totals in orvane_itv's spreadsheet files (the line holds it with
/// a space before and after).
inline constexpr std::string_view kSchoolClosingNote = "There is school closing at this simulation";
inline constexpr std::string_view kNoSchoolClosingNote = "There is not any school closing at this simulation";

class DailyReports {
 public:
  DailyReports(ReportFiles& files, const std::string& title, std::int32_t popsize, Variant variant);

  void write_headings(std::int32_t simulation);
  /// The new infections, hospitalizations and deaths of `day`.
  void write_day(std::int32_t day, const OutcomeTally& today);
  /// The simulation's totals and shares; in orvane_itv the spreadsheet files also say whether
  /// schools closed.
  void write_totals(const OutcomeTally& run_totals, bool schools_closed);
  void close();

 private:
  ReportFiles& files_;
  const std::string& title_;
  std::int32_t popsize_;
  Variant variant_;
};

}  // namespace orvane
