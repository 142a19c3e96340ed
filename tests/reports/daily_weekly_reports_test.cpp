// The daily and weekly report files, byte for byte, from scripted events: headings, the tabs of
// each line kind, the week blocks, and figures that count only the current simulation.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "reports/report_rig.hpp"

namespace orvane::testing {
namespace {

/// Four persons: age groups 4, 2, 7 and 7.
const char* const kFourPersons =
    "2\n11 1 5 4 0 0 0 0 0\n12 1 3 2 0 0 0 0 0\n21 2 6 7 0 0 0 0 0\n22 2 6 7 0 0 0 0 0\n";

// Formats into a 512-byte buffer, so any result longer than 511 characters is cut short; the
// arguments must match the conversions in `f`, since each call instantiates the template with its
// own argument types.
std::string format(const char* f, auto... values) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, f, values...);
  return buffer;
}

/// A by-age-group line: the day (or "TOTAL" / "WK n"), the total and the nine groups.
std::string age_line(const std::string& first, std::int32_t total, const std::vector<std::int32_t>& groups,
                     const char* ending) {
  // The line is the first field, then tab-separated the total and groups 1 to 9 (index 0 is never
  // printed), then one trailing tab before `ending`; e.g. age_line("3", 2, groups_with({{4, 1},
  // {7, 1}}), "\n") gives "3\t2\t0\t0\t0\t1\t0\t0\t1\t0\t0\t\n".
  std::string s = first;
  s += format("\t%d", total);
  for (std::int32_t g = 1; g <= 9; ++g) s += format("\t%d", groups[g]);
  s += '\t';
  return s + ending;
}

// Builds a ten-slot vector indexed by age group with slot 0 unused; each group must be 0 to 9, and
// a later pair for the same group overwrites an earlier one.
std::vector<std::int32_t> groups_with(std::vector<std::pair<int, int>> values) {
  std::vector<std::int32_t> g(10, 0);
  for (auto [group, count] : values) g[group] = count;
  return g;
}

// One simulation: on day 3, infections in groups 4 and 7 and a hospitalization in group 7; on day
// 5, a death in group 7. Each of the eight daily files is rebuilt in full and compared.
TEST(DailyReports, EveryFileOfOneSimulationByteForByte) {
  ReportRig rig(kFourPersons, small_parameter_file(), Variant::kBaseline);
  rig.simulate({{3, {{Event::kInfection, 4}, {Event::kInfection, 7}, {Event::kHospitalization, 7}}},
                {5, {{Event::kDeath, 7}}}});
  // finish() closes the reports and returns every file by name; everything after this only builds
  // the expected bytes.
  auto files = rig.finish();

  // The heading's spelling is part of the expected bytes and must be kept exactly.
  std::string dayreport =
      "\n\n### DAYLY REPORT FOR NEW ILLNESS, HOSPITALLZED & DEATH ### \n\nSIMULATION 1 "
      "\nDAYS\tNewIlln\tNewHosp\tNewDead\n";
  // The title line was shorter than the title's room: its line feed is part of the title.
  std::string sheet =
      "\n\n### DAYLY REPORT FOR NEW ILLNESS, HOSPITALLZED & DEATH FOR Test town\n ### \n\nSIMULATION 1 \n"
      "DAYS\tNewIlln\tNewHosp\tNewDead\n";
  // Shared by every by-age-group heading; AG1 to AG9 line up with the nine group fields of
  // age_line.
  const std::string columns = "\tAG1\tAG2\tAG3\tAG4\tAG5\tAG6\tAG7\tAG8\tAG9\n";
  std::string illn =
      "\n\n### DAYLY REPORT FOR NEW ILLNESS BY AGE GROUP ### \n\nSIMULATION 1 \nDAYS\tNIlln" + columns;
  std::string illn_sheet = illn;
  std::string hosp;  // no heading
  std::string hosp_sheet =
      "\n\n### DAYLY REPORT FOR NEW HOSPITALIZED BY AGE GROUP ### \n\nSIMULATION 1 \nDAYS\tNHosp" + columns;
  // Like `hosp`, the .out form starts straight with day lines, while its sheet carries the
  // heading.
  std::string dead;
  std::string dead_sheet = "\n\n### DAYLY REPORT FOR NEW DEATH ### \n\nSIMULATION 1 \nDAYS\tNDead" + columns;
  const std::vector<std::int32_t> none(10, 0);
  // Runs the 84 days of a simulation; the day-3 counts are 2 infections and 1 hospitalization, and
  // day 5 has 1 death.
  for (std::int32_t day = 1; day <= 84; ++day) {
    const std::int32_t i = day == 3 ? 2 : 0, h = day == 3 ? 1 : 0, d = day == 5 ? 1 : 0;
    // The .out form follows every number, the last one included, with two tabs; the sheet form
    // below uses single tabs and no trailing tab.
    dayreport += format("%d\t\t%d\t\t%d\t\t%d\t\t\n", day, i, h, d);
    sheet += format("%d\t%d\t%d\t%d\n", day, i, h, d);
    const std::string first = std::to_string(day);
    illn += age_line(first, i, i ? groups_with({{4, 1}, {7, 1}}) : none, "\n");
    hosp += age_line(first, h, h ? groups_with({{7, 1}}) : none, "\n");
    dead += age_line(first, d, d ? groups_with({{7, 1}}) : none, "\n");
  }
  // Checks the shape of a quiet day's line on its own, so a mismatch there is reported apart from
  // the whole-file comparisons.
  EXPECT_NE(dayreport.find("7\t\t0\t\t0\t\t0\t\t\n"), std::string::npos);
  // The proportions are the run totals over popsize 4: 2 / 4 = 0.500000 and 1 / 4 = 0.250000.
  dayreport +=
      "Total\t\t2\t\t1\t\t1\n\nOVERALL PROPORTION OF ILLNESS, HOSPITALIZED, DEATH WITH POPSIZE 4\n"
      "Proportion\t0.500000\t0.250000\t0.250000\n";
  sheet +=
      "Total\t2\t1\t1\n\nOVERALL PROPORTION OF ILLNESS, HOSPITALIZED, DEATH WITH POPSIZE 4\n"
      "Proportion\t0.500000\t0.250000\t0.250000\n";
  // `illn_sheet` still has exactly the heading's length, so this substring is just the 84 day
  // lines.
  illn_sheet += illn.substr(illn_sheet.size());
  hosp_sheet += hosp;
  dead_sheet += dead;
  // Every TOTAL line is followed by three line feeds.
  const std::string illn_total = age_line("TOTAL", 2, groups_with({{4, 1}, {7, 1}}), "\n\n\n");
  const std::string hosp_total = age_line("TOTAL", 1, groups_with({{7, 1}}), "\n\n\n");
  // One death in group 7 gives the same line as one hospitalization in group 7.
  const std::string dead_total = hosp_total;
  EXPECT_EQ(files["dayreport.out"], dayreport);
  EXPECT_EQ(files["output_day_bas.xls"], sheet);
  EXPECT_EQ(files["dayagilln.out"], illn + illn_total);
  EXPECT_EQ(files["ExcDayAGilln_bas.xls"], illn_sheet + illn_total);
  EXPECT_EQ(files["dayaghosp.out"], hosp + hosp_total);
  EXPECT_EQ(files["ExcDayAGhosp_bas.xls"], hosp_sheet + hosp_total);
  EXPECT_EQ(files["dayagdead.out"], dead + dead_total);
  EXPECT_EQ(files["ExcDayAGdead_bas.xls"], dead_sheet + dead_total);
}

// Fifty-seven infections in group 3 on day 6 fall in week 1; 3 infections and 2 hospitalizations
// in group 5 on day 10, plus a death on day 14, fall in week 2.
TEST(WeeklyReports, WeekBlocksPrintCountsAsProportionsAndRunningSums) {
  ReportRig rig(kFourPersons, small_parameter_file(), Variant::kBaseline);
  rig.simulate({{6, {{Event::kInfection, 3, 57}}},
                {10, {{Event::kInfection, 5, 3}, {Event::kHospitalization, 5, 2}}},
                {14, {{Event::kDeath, 5}}}});
  auto files = rig.finish();
  const std::string& week = files["weekreport.out"];
  // rfind(text, 0) == 0 tests that the file begins with `text`.
  EXPECT_EQ(week.rfind("\n\n### WEEKLY REPORT FOR NEW ILLNESS, HOSPITALLZED & DEATH ### \n\nSIMULATION 1 \n"
                       "DAYS\tNewIlln\tNewHosp\tNewDead\n1\t\t0\t\t0\t\t0\t\t\n",
                       0),
            0u);
  // The block comes right after day 7. Its Proportion line shows the week's raw count, 57, not 57
  // / 4, and Sum Wk Pp starts the running sum.
  EXPECT_NE(week.find("6\t\t57\t\t0\t\t0\t\t\n7\t\t0\t\t0\t\t0\t\t\n"
                      "Week 1 \t57\t\t0\t\t0\n\n"
                      "WEEK PROPORTION OF ILLNESS, HOSPITALIZED, DEATH WITH POPSIZE 4\n"
                      "Proportion\t57.000000\t0.000000\t0.000000\n"
                      "Sum Wk Pp\t57.000000\t0.000000\t0.000000\n\n\n8\t\t0\t\t0\t\t0\t\t\n"),
            std::string::npos);
  // Week 2 is days 8 to 14, with counts 3, 2 and 1; the running sums become 57 + 3 = 60, 2 and 1.
  EXPECT_NE(week.find("14\t\t0\t\t0\t\t1\t\t\nWeek 2 \t3\t\t2\t\t1\n\n"
                      "WEEK PROPORTION OF ILLNESS, HOSPITALIZED, DEATH WITH POPSIZE 4\n"
                      "Proportion\t3.000000\t2.000000\t1.000000\n"
                      "Sum Wk Pp\t60.000000\t2.000000\t1.000000\n\n\n15\t"),
            std::string::npos);
  // Day 84 closes week 12 (12 × 7), and nothing follows that block.
  const std::string ending =
      "84\t\t0\t\t0\t\t0\t\t\nWeek 12 \t0\t\t0\t\t0\n\n"
      "WEEK PROPORTION OF ILLNESS, HOSPITALIZED, DEATH WITH POPSIZE 4\n"
      "Proportion\t0.000000\t0.000000\t0.000000\n"
      "Sum Wk Pp\t60.000000\t2.000000\t1.000000\n\n\n";
  // Keeps the substr below from being given a start beyond the file's size.
  ASSERT_GE(week.size(), ending.size());
  EXPECT_EQ(week.substr(week.size() - ending.size()), ending) << "the weekly file has no totals";

  const std::vector<std::int32_t> none(10, 0);
  // In the by-age-group weekly files, a WK line follows the week's last day and ends with five
  // line feeds before the next day's line.
  EXPECT_NE(files["weekagilln.out"].find(age_line("7", 0, none, "\n") +
                                         age_line("WK 1", 57, groups_with({{3, 57}}), "\n\n\n\n\n") +
                                         age_line("8", 0, none, "\n")),
            std::string::npos);
  EXPECT_NE(files["weekaghosp.out"].find(age_line("WK 2", 2, groups_with({{5, 2}}), "\n\n\n\n\n")),
            std::string::npos);
  // The day-14 death in group 5 appears both on its day line and in the WK 2 line.
  EXPECT_NE(files["weekagdead.out"].find(age_line("14", 1, groups_with({{5, 1}}), "\n") +
                                         age_line("WK 2", 1, groups_with({{5, 1}}), "\n\n\n\n\n")),
            std::string::npos);
  EXPECT_EQ(files["weekagdead.out"].rfind(
                "\n\n### WEEKLY REPORT FOR NEW DEATH ### \n\nSIMULATION 1 \nDAYS\tNDead\tAG1", 0),
            0u);

  // Averages over one simulation: the week's count x 10000 (or 100000) / popsize. The heading of
  // the ".out" form has no line end: the first week line's leading line feed ends it.
  std::string sum =
      "\nWeekly Average Proportion Rate for 1 Simulations\n\nWeeks\t\tIllness\tHospitalized  Death"
      "\nWeek 1\t142500.00000000\t0.00000000\t0.00000000\n"
      "\nWeek 2\t7500.00000000\t50000.00000000\t25000.00000000\n";
  // The sheet form ends its heading with a line feed and writes week lines without a leading one.
  std::string sum_sheet =
      "\nWeekly Average Proportion Rate for 1 Simulations\n\nWeeks\tIllness\tHospitalized\tDeath\n"
      "Week 1\t142500.00000000\t0.00000000\t0.00000000\n"
      "Week 2\t7500.00000000\t50000.00000000\t25000.00000000\n";
  // Weeks 3 to 12 had no events.
  for (int w = 3; w <= 12; ++w) {
    sum += "\nWeek " + std::to_string(w) + "\t0.00000000\t0.00000000\t0.00000000\n";
    sum_sheet += "Week " + std::to_string(w) + "\t0.00000000\t0.00000000\t0.00000000\n";
  }
  // The illness total is 142500 + 7500; both forms end with the same total line.
  const std::string total = "\n\nTotal \t150000.00000000\t50000.00000000\t25000.00000000\n";
  EXPECT_EQ(files["weekreportsum.out"], sum + total);
  EXPECT_EQ(files["weekreportsumexcel.xls"], sum_sheet + total);
}

// The first simulation has 2 infections in group 4 on day 2 and an infection and a death in group
// 6 on day 84; the second has an infection in group 2 on day 1 and a death in group 1 on day 9.
TEST(DailyAndWeeklyReports, EachSimulationCountsOnlyItsOwnEvents) {
  ReportRig rig(kFourPersons, small_parameter_file("#simulations\n2\n"), Variant::kBaseline);
  rig.simulate({{2, {{Event::kInfection, 4, 2}}}, {84, {{Event::kInfection, 6}, {Event::kDeath, 6}}}});
  rig.simulate({{1, {{Event::kInfection, 2}}}, {9, {{Event::kDeath, 1}}}});
  auto files = rig.finish();
  const std::vector<std::int32_t> none(10, 0);

  const std::string& illn = files["dayagilln.out"];
  const std::string second = "SIMULATION 2 \nDAYS\tNIlln\tAG1\tAG2\tAG3\tAG4\tAG5\tAG6\tAG7\tAG8\tAG9\n";
  // Every later check in this file is placed relative to where the second simulation's block
  // starts.
  const std::size_t start = illn.find(second);
  ASSERT_NE(start, std::string::npos);
  // The second simulation's first day line has only its own single infection, with no counts left
  // over from the first run.
  EXPECT_EQ(illn.substr(start + second.size(), 40).rfind(age_line("1", 1, groups_with({{2, 1}}), "\n"), 0),
            0u);
  // The first run's TOTAL is 3 (2 in group 4 and 1 in group 6) and appears before the second
  // block.
  EXPECT_NE(illn.substr(0, start).find(age_line("TOTAL", 3, groups_with({{4, 2}, {6, 1}}), "\n\n\n")),
            std::string::npos);
  EXPECT_NE(illn.find(age_line("TOTAL", 1, groups_with({{2, 1}}), "\n\n\n"), start), std::string::npos);

  // The files without headings: the second simulation's lines follow the first one's TOTAL line.
  EXPECT_NE(files["dayagdead.out"].find(age_line("TOTAL", 1, groups_with({{6, 1}}), "\n\n\n") +
                                        age_line("1", 0, none, "\n")),
            std::string::npos);
  EXPECT_NE(files["dayagdead.out"].find(age_line("TOTAL", 1, groups_with({{1, 1}}), "\n\n\n")),
            std::string::npos);

  const std::string& week = files["weekreport.out"];
  const std::size_t second_week = week.find("SIMULATION 2 \n");
  ASSERT_NE(second_week, std::string::npos);
  // The second run's week 1 has 1 infection, and its Sum Wk Pp restarts at 1 instead of adding the
  // first run's 2.
  EXPECT_NE(
      week.find("Week 1 \t1\t\t0\t\t0\n\nWEEK PROPORTION OF ILLNESS, HOSPITALIZED, DEATH WITH POPSIZE 4\n"
                "Proportion\t1.000000\t0.000000\t0.000000\nSum Wk Pp\t1.000000\t0.000000\t0.000000\n",
                second_week),
      std::string::npos);
  // The death on day 9 falls in week 2.
  EXPECT_NE(files["weekagdead.out"].find(age_line("WK 2", 1, groups_with({{1, 1}}), "\n\n\n\n\n")),
            std::string::npos);
  // The second run's daily totals are 1, 0 and 1, found after its own heading.
  EXPECT_NE(
      files["dayreport.out"].find("Total\t\t1\t\t0\t\t1\n\n", files["dayreport.out"].find("SIMULATION 2")),
      std::string::npos);

  // Weekly averages over two simulations of 4 persons: (2 + 1) x 10000 / 8 in week 1.
  EXPECT_NE(files["weekreportsumexcel.xls"].find("Week 1\t3750.00000000\t0.00000000\t0.00000000\n"
                                                 "Week 2\t0.00000000\t0.00000000\t12500.00000000\n"),
            std::string::npos);
  // The first run's day-84 events give 1 × 10000 / 8 = 1250 and 1 × 100000 / 8 = 12500 in week 12.
  EXPECT_NE(files["weekreportsumexcel.xls"].find("Week 12\t1250.00000000\t0.00000000\t12500.00000000\n"),
            std::string::npos);
}

// Closing messages go to standard output after the town name and column header that all_started
// prints.
TEST(SchoolClosingMessages, NameTheLevelAndTheRecordIndex) {
  ReportRig rig(kFourPersons, small_parameter_file(), Variant::kIntervention);
  rig.reports().school_closed(SchoolLevel::kDaycare, 3, 5);
  rig.reports().school_closed(SchoolLevel::kElementary, 2, 5);
  rig.reports().school_closed(SchoolLevel::kMiddle, 1, 6);
  rig.reports().school_closed(SchoolLevel::kHigh, 1, 84);
  EXPECT_EQ(rig.standard_output(),
            "Test town\n\nSIM\tILL\t\tHOSPITALIZED\tDEAD\t\t\t\n"
            "Closing daycare 3 on day 5\nClosing elem school 2 on day 5\nClosing middle school 1 on day 6\n"
            "Closing high school 1 on day 84\n");
}

}  // namespace
}  // namespace orvane::testing
