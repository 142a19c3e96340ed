// weekreportsum.out and weekreportsumexcel.xls.
#include "reports/weekly_averages_report.hpp"

#include <array>

namespace orvane {
namespace {

/// Infections are reported per 10,000 persons, the rarer hospitalizations and deaths per 100,000.
constexpr std::array<double, kOutcomeCount> kPerPersons = {10000, 100000, 100000};

}  // namespace

void write_weekly_averages(ReportFiles& files, const WeeklyReports& weekly, std::int32_t simulations,
                           std::int32_t popsize) {
  const std::int32_t n = simulations;
  // The product is taken in 64 bits before conversion, so simulations times popsize cannot
  // overflow int32.
  const double n_popsize = static_cast<double>(std::int64_t{n} * popsize);
  std::FILE* sum = files[kWeekReportSum];
  std::FILE* sheet = files[kWeekReportSumSheet];
  std::fprintf(sum, "\nWeekly Average Proportion Rate for %i Simulations\n\n", n);
  std::fprintf(sum, "Weeks\t\tIllness\tHospitalized  Death");
  std::fprintf(sheet, "\nWeekly Average Proportion Rate for %i Simulations\n\n", n);
  std::fprintf(sheet, "Weeks\tIllness\tHospitalized\tDeath\n");
  std::array<double, kOutcomeCount> week_totals{};
  // Weeks run up to the most any simulation reached, but no further than the kWeeksPerRun columns
  // that totals() holds.
  for (int w = 1; w <= weekly.max_week_number() && w <= kWeeksPerRun; ++w) {
    std::array<double, kOutcomeCount> average{};
    for (const Outcome o : kOutcomes) {
      // The sum over all simulations is scaled to a per-simulation rate per kPerPersons persons.
      // For example, 150 infections over 10 simulations of 30,000 persons give 150 * 10,000 /
      // 300,000 = 5.
      average[o] = weekly.totals()[o][w - 1] * kPerPersons[o] / n_popsize;
    }
    std::fprintf(sum, "\nWeek %i\t%0.8f\t%0.8f\t%0.8f\n", w, average[kInfections], average[kHospitalizations],
                 average[kDeaths]);
    std::fprintf(sheet, "Week %i\t%0.8f\t%0.8f\t%0.8f\n", w, average[kInfections], average[kHospitalizations],
                 average[kDeaths]);
    // The Total line adds the weekly averages after they are scaled, so it keeps the same
    // per-person units.
    for (const Outcome o : kOutcomes) week_totals[o] += average[o];
  }
  for (std::FILE* f : {sum, sheet})
    std::fprintf(f, "\n\nTotal \t%0.8f\t%0.8f\t%0.8f\n", week_totals[kInfections],
                 week_totals[kHospitalizations], week_totals[kDeaths]);
}

}  // namespace orvane
