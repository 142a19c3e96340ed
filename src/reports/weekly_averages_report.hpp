#pragma once
// weekreportsum.out and weekreportsumexcel.xls: the weekly counts averaged over all simulations.

#include <cstdint>

#include "reports/report_files.hpp"
#include "reports/weekly_reports.hpp"

namespace orvane {

/// Infections per 10,000 persons, hospitalizations and deaths per 100,000, for every week and in total.
void write_weekly_averages(ReportFiles& files, const WeeklyReports& weekly, std::int32_t simulations,
                           std::int32_t popsize);

}  // namespace orvane
