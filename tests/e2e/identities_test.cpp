// Both programs on a small town with a real epidemic: the report files must agree with each other
// line by line (age groups against totals, weekly against daily files, weeks against simulation
// totals, infection histories against totals) and be the same on every run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/test_support.hpp"

namespace orvane::testing {
namespace {

constexpr int kSimulations = 3;
constexpr int kPopsize = 155;

struct TownRun {
  std::map<std::string, std::string> files;
  std::string out;
};

/// Runs a program on the town; `extra` is appended to the parameter file.
TownRun run_town(Variant variant, const std::string& extra = "") {
  ScratchDir work;
  install_inputs(test_data_dir() / "e2e" / "fixtures" / "identities" / "Orvane", work.path());
  if (!extra.empty())
    write_file(work / "Orvane" / "baseline.txt", read_file(work / "Orvane" / "baseline.txt") + extra);
  const ProgramRun run = run_in_process(variant, work.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  return {files_in(work.path()), run.out};
}

/// The runs of both programs with the town's three simulations, made once.
const TownRun& town(Variant variant) {
  static const TownRun bas = run_town(Variant::kBaseline);
  static const TownRun itv = run_town(Variant::kIntervention);
  return variant == Variant::kBaseline ? bas : itv;
}

std::string suffix(Variant variant) {
  return variant == Variant::kBaseline ? "_bas" : "_itv";
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

/// The numbers of a line, empty fields (double tabs) skipped; the first field may be a label.
std::vector<double> numbers_of(const std::string& line) {
  std::vector<double> numbers;
  for (const std::string& f : fields_of(line)) {
    if (f.empty()) continue;
    char* end = nullptr;
    const double v = std::strtod(f.c_str(), &end);
    if (end != f.c_str() && *end == '\0') numbers.push_back(v);
  }
  return numbers;
}

bool starts_with(const std::string& s, const std::string& prefix) {
  return s.rfind(prefix, 0) == 0;
}
bool is_day_line(const std::string& line) {
  return !line.empty() && line[0] >= '0' && line[0] <= '9';
}

std::vector<std::string> day_lines(const std::string& text) {
  std::vector<std::string> days;
  for (const std::string& line : lines_of(text))
    if (is_day_line(line)) days.push_back(line);
  return days;
}

/// The lines of the form "<label>..." of a text, in order.
std::vector<std::string> lines_starting(const std::string& text, const std::string& label) {
  std::vector<std::string> found;
  for (const std::string& line : lines_of(text))
    if (starts_with(line, label)) found.push_back(line);
  return found;
}

/// Day lines per simulation of a daily or weekly file, split at its "TOTAL" or "Total" lines or at
/// day 1.
std::vector<std::vector<std::vector<double>>> days_by_simulation(const std::string& text) {
  std::vector<std::vector<std::vector<double>>> simulations;
  for (const std::string& line : day_lines(text)) {
    const std::vector<double> n = numbers_of(line);
    if (n.at(0) == 1) simulations.emplace_back();
    simulations.back().push_back(n);
  }
  return simulations;
}

const char* const kAgeGroupFiles[] = {"dayagilln.out",  "dayaghosp.out",  "dayagdead.out",
                                      "weekagilln.out", "weekaghosp.out", "weekagdead.out"};

std::vector<std::string> age_group_files(Variant variant) {
  std::vector<std::string> names(std::begin(kAgeGroupFiles), std::end(kAgeGroupFiles));
  for (const char* kind : {"ExcDayAGilln", "ExcDayAGhosp", "ExcDayAGdead"})
    names.push_back(kind + suffix(variant) + ".xls");
  return names;
}

class TownReports : public ::testing::TestWithParam<Variant> {
 protected:
  const TownRun& reports() const { return town(GetParam()); }
  const std::string& file(const std::string& name) const {
    const auto it = reports().files.find(name);
    if (it == reports().files.end()) throw std::runtime_error("no report file " + name);
    return it->second;
  }
};

TEST_P(TownReports, AllSeventeenFilesAndARealEpidemic) {
  EXPECT_EQ(reports().files.size(), 17u);
  std::vector<std::string> expected = {
      "dayreport.out",  "dayagilln.out",     "dayaghosp.out",         "dayagdead.out", "weekreport.out",
      "weekagilln.out", "weekaghosp.out",    "weekagdead.out",        "summary.out",   "simdata.out",
      "outcome.out",    "weekreportsum.out", "weekreportsumexcel.xls"};
  for (const char* kind : {"output_day", "ExcDayAGilln", "ExcDayAGhosp", "ExcDayAGdead"})
    expected.push_back(kind + suffix(GetParam()) + ".xls");
  for (const std::string& name : expected) EXPECT_EQ(reports().files.count(name), 1u) << name;

  // Otherwise the identities below would hold trivially.
  double infections = 0, hospitalizations = 0, deaths = 0;
  for (const std::string& line : lines_starting(file("dayreport.out"), "Total")) {
    const std::vector<double> n = numbers_of(line);
    infections += n.at(0);
    hospitalizations += n.at(1);
    deaths += n.at(2);
  }
  EXPECT_GT(infections, kSimulations * 30);
  EXPECT_GT(hospitalizations, 3);
  EXPECT_GT(deaths, 1);
}

TEST_P(TownReports, NineAgeGroupFieldsAddUpToTheTotalOnEveryLine) {
  for (const std::string& name : age_group_files(GetParam())) {
    SCOPED_TRACE(name);
    int day_lines_seen = 0, total_lines = 0, week_lines = 0;
    for (const std::string& line : lines_of(file(name))) {
      const bool total = starts_with(line, "TOTAL\t"), week = starts_with(line, "WK ");
      if (!is_day_line(line) && !total && !week) continue;
      const std::vector<std::string> fields = fields_of(line);
      ASSERT_EQ(fields.size(), 12u) << line;
      EXPECT_EQ(fields[11], "") << "a tab after the last field";
      long sum = 0;
      for (int g = 2; g <= 10; ++g) sum += std::stol(fields[g]);
      EXPECT_EQ(sum, std::stol(fields[1])) << line;
      day_lines_seen += is_day_line(line);
      total_lines += total;
      week_lines += week;
    }
    EXPECT_EQ(day_lines_seen, 84 * kSimulations);
    const bool weekly = starts_with(name, "week");
    EXPECT_EQ(total_lines, weekly ? 0 : kSimulations);
    EXPECT_EQ(week_lines, weekly ? 12 * kSimulations : 0);
    const int headings = static_cast<int>(lines_starting(file(name), "SIMULATION ").size());
    EXPECT_EQ(headings, name == "dayaghosp.out" || name == "dayagdead.out" ? 0 : kSimulations);
  }
}

TEST_P(TownReports, WeeklyFilesRepeatTheDailyLines) {
  const std::pair<std::string, std::string> pairs[] = {
      {"weekreport.out", "dayreport.out"},
      {"weekagilln.out", "dayagilln.out"},
      {"weekaghosp.out", "dayaghosp.out"},
      {"weekagdead.out", "dayagdead.out"},
      {"dayagilln.out", "ExcDayAGilln" + suffix(GetParam()) + ".xls"}};
  for (const auto& [weekly, daily] : pairs) {
    SCOPED_TRACE(weekly);
    const std::vector<std::string> week_days = day_lines(file(weekly));
    EXPECT_EQ(week_days.size(), 84u * kSimulations);
    EXPECT_EQ(week_days, day_lines(file(daily)));
  }
  // The spreadsheet form of the daily totals: the same numbers with single tabs.
  const std::vector<std::string> totals = day_lines(file("dayreport.out"));
  const std::vector<std::string> sheet = day_lines(file("output_day" + suffix(GetParam()) + ".xls"));
  ASSERT_EQ(sheet.size(), totals.size());
  for (std::size_t k = 0; k < totals.size(); ++k) {
    EXPECT_EQ(numbers_of(sheet[k]), numbers_of(totals[k]));
    EXPECT_EQ(sheet[k].find("\t\t"), std::string::npos);
    EXPECT_EQ(totals[k].size() - totals[k].rfind("\t\t"), 2u) << "two trailing tabs";
  }
}

TEST_P(TownReports, SimulationTotalsCountOnlyThatSimulation) {
  // dayreport.out: the "Total" line is the sum of the simulation's 84 days, and the weeks add up
  // to it too, with the last running sum showing the same numbers.
  const auto simulations = days_by_simulation(file("dayreport.out"));
  const std::vector<std::string> total_lines = lines_starting(file("dayreport.out"), "Total");
  const std::vector<std::string> week_lines = lines_starting(file("weekreport.out"), "Week ");
  const std::vector<std::string> sums = lines_starting(file("weekreport.out"), "Sum Wk Pp");
  const std::vector<std::string> proportions = lines_starting(file("dayreport.out"), "Proportion");
  ASSERT_EQ(simulations.size(), static_cast<std::size_t>(kSimulations));
  ASSERT_EQ(total_lines.size(), static_cast<std::size_t>(kSimulations));
  ASSERT_EQ(week_lines.size(), 12u * kSimulations);
  ASSERT_EQ(sums.size(), 12u * kSimulations);
  const std::vector<std::string> progress = lines_of(reports().out);
  for (int s = 0; s < kSimulations; ++s) {
    SCOPED_TRACE(s + 1);
    std::vector<double> by_day(3, 0), by_week(3, 0);
    ASSERT_EQ(simulations[s].size(), 84u);
    for (const auto& day : simulations[s])
      for (int k = 0; k < 3; ++k) by_day[k] += day.at(k + 1);
    for (int w = 0; w < 12; ++w) {
      const std::vector<double> week = numbers_of(week_lines[s * 12 + w]);  // "Week n " is a label
      for (int k = 0; k < 3; ++k) by_week[k] += week.at(k);
    }
    const std::vector<double> total = numbers_of(total_lines[s]);
    EXPECT_EQ(by_day, total);
    EXPECT_EQ(by_week, total);
    EXPECT_EQ(numbers_of(sums[s * 12 + 11]), total);
    char expected[128];
    std::snprintf(expected, sizeof expected, "Sum Wk Pp\t%6.6f\t%6.6f\t%6.6f", total[0], total[1], total[2]);
    EXPECT_EQ(sums[s * 12 + 11], expected);
    std::snprintf(expected, sizeof expected, "Proportion\t%6.6f\t%6.6f\t%6.6f", total[0] / kPopsize,
                  total[1] / kPopsize, total[2] / kPopsize);
    EXPECT_EQ(proportions.at(s), expected);
    std::snprintf(expected, sizeof expected, "%d\t%6.6f\t%6.6f\t%6.6f", s + 1, total[0] / kPopsize,
                  total[1] / kPopsize, total[2] / kPopsize);
    EXPECT_NE(std::find(progress.begin(), progress.end(), expected), progress.end()) << "progress line";
  }

  // The age-group files: "TOTAL" is the column sums of the simulation's days, "WK" lines add up
  // to it.
  for (const char* kind : {"illn", "hosp", "dead"}) {
    SCOPED_TRACE(kind);
    const std::string& daily = file(std::string("dayag") + kind + ".out");
    const auto days = days_by_simulation(daily);
    const std::vector<std::string> totals = lines_starting(daily, "TOTAL");
    const std::vector<std::string> weeks = lines_starting(file(std::string("weekag") + kind + ".out"), "WK ");
    ASSERT_EQ(days.size(), static_cast<std::size_t>(kSimulations));
    ASSERT_EQ(totals.size(), static_cast<std::size_t>(kSimulations));
    for (int s = 0; s < kSimulations; ++s) {
      std::vector<double> by_day(10, 0), by_week(10, 0);
      for (const auto& day : days[s])
        for (int k = 0; k < 10; ++k) by_day[k] += day.at(k + 1);
      for (int w = 0; w < 12; ++w) {
        const std::vector<double> week = numbers_of(weeks.at(s * 12 + w));
        ASSERT_EQ(week.size(), 10u);
        for (int k = 0; k < 10; ++k) by_week[k] += week[k];
      }
      EXPECT_EQ(numbers_of(totals[s]), by_day) << "simulation " << s + 1;
      EXPECT_EQ(by_week, by_day) << "simulation " << s + 1;
    }
  }
}

TEST_P(TownReports, InfectionHistoriesAgreeWithTheTotals) {
  const std::vector<std::string> lines = lines_of(file("outcome.out"));
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kPopsize * (kSimulations + 3)));
  std::vector<int> infected_in(kSimulations, 0);
  int always_initial = 0;
  for (int i = 0; i < kPopsize; ++i) {
    const std::size_t at = static_cast<std::size_t>(i) * (kSimulations + 3);
    EXPECT_TRUE(starts_with(lines[at], "pop_i=" + std::to_string(i + 1) + "   id =")) << lines[at];
    int initial = 0;
    for (int k = 0; k < kSimulations; ++k) {
      const std::string& line = lines[at + 1 + k];
      const std::string prefix = "pepole_i=" + std::to_string(k) + ",   daysinfs_i =";
      ASSERT_TRUE(starts_with(line, prefix)) << line;
      const int day = std::stoi(line.substr(prefix.size()));
      EXPECT_TRUE(day >= -1 && day <= 84) << line;
      infected_in[k] += day >= 1;
      initial += day == 0;
    }
    EXPECT_TRUE(initial == 0 || initial == kSimulations) << "an initial infective in every simulation";
    always_initial += initial == kSimulations;
    EXPECT_EQ(lines[at + kSimulations + 1], "");
    EXPECT_EQ(lines[at + kSimulations + 2], "");
  }
  EXPECT_EQ(always_initial, 4);
  const std::vector<std::string> totals = lines_starting(file("dayreport.out"), "Total");
  for (int k = 0; k < kSimulations; ++k) EXPECT_EQ(infected_in[k], numbers_of(totals.at(k)).at(0)) << k;
}

TEST_P(TownReports, FinalStatisticsLayout) {
  const std::vector<std::string> simdata = lines_of(file("simdata.out"));
  ASSERT_EQ(simdata.size(), static_cast<std::size_t>(kSimulations + 1));
  EXPECT_EQ(simdata[0], "UNVAC\t\tVAC\t\tOVERALL\tDAYS");
  for (int s = 1; s <= kSimulations; ++s) {
    EXPECT_EQ(fields_of(simdata[s]).size(), 4u);
    EXPECT_EQ(simdata[s].substr(simdata[s].size() - 3), "\t84");
  }
  const std::string& summary = file("summary.out");
  EXPECT_TRUE(starts_with(summary, "\nIdentity town\n\nAVERAGE ATTACK RATES BY AGE GROUP\n"));
  double ill = -1, hosp = -1, dead = -1;
  ASSERT_EQ(std::sscanf(lines_starting(summary, "ILL: ").at(0).c_str(), "ILL: %lf\tHOSP: %lf\tDEAD: %lf",
                        &ill, &hosp, &dead),
            3);
  EXPECT_GT(dead, 0) << "the town's nursing home should see deaths";
  EXPECT_GE(ill, dead) << "the ill share counts the dead";

  // The weekly averages add up to their "Total" line; for infections that is the mean of the
  // simulations' infections per 10,000 persons.
  const std::vector<std::string> weeks = lines_starting(file("weekreportsumexcel.xls"), "Week ");
  ASSERT_EQ(weeks.size(), 12u);
  std::vector<double> sum(3, 0);
  for (const std::string& w : weeks)
    for (int k = 0; k < 3; ++k) sum[k] += numbers_of(w).at(k);
  const std::vector<double> total = numbers_of(lines_starting(file("weekreportsumexcel.xls"), "Total").at(0));
  double infections = 0;
  for (const std::string& line : lines_starting(file("dayreport.out"), "Total"))
    infections += numbers_of(line).at(0);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(sum[k], total.at(k), 1e-6);
  EXPECT_NEAR(total[0], infections * 10000 / (kSimulations * kPopsize), 1e-6);
  EXPECT_TRUE(starts_with(
      file("weekreportsum.out"),
      "\nWeekly Average Proportion Rate for 3 Simulations\n\nWeeks\t\tIllness\tHospitalized  Death\n"
      "Week 1\t"));
}

TEST_P(TownReports, SchoolNotesOnlyFromTheInterventionProgram) {
  const bool itv = GetParam() == Variant::kIntervention;
  // Standard output: closings of a simulation come before its progress line.
  std::vector<bool> closed;
  bool closing_seen = false;
  for (const std::string& line : lines_of(reports().out)) {
    if (starts_with(line, "Closing ")) closing_seen = true;
    if (!line.empty() && line[0] >= '1' && line[0] <= '9' && line.find('\t') != std::string::npos) {
      closed.push_back(closing_seen);
      closing_seen = false;
    }
  }
  ASSERT_EQ(closed.size(), static_cast<std::size_t>(kSimulations));
  if (itv) {
    EXPECT_NE(std::count(closed.begin(), closed.end(), true), 0) << "the town should see both kinds";
    EXPECT_NE(std::count(closed.begin(), closed.end(), false), 0);
  } else {
    EXPECT_EQ(std::count(closed.begin(), closed.end(), true), 0);
  }
  for (const auto& [name, text] : reports().files) {
    SCOPED_TRACE(name);
    const std::vector<std::string> lines = lines_of(text);
    std::vector<bool> notes;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      if (lines[k].find("school closing") == std::string::npos) continue;
      // After "TOTAL ...\t", two empty lines from its format and two from the note's.
      ASSERT_GE(k, 5u);
      EXPECT_TRUE(starts_with(lines[k - 5], "TOTAL\t")) << "right after a TOTAL line";
      const bool closing = lines[k] == " There is school closing at this simulation ";
      if (!closing) {
        EXPECT_EQ(lines[k], " There is not any school closing at this simulation ");
      }
      notes.push_back(closing);
    }
    const bool sheet = starts_with(name, "ExcDayAG");
    EXPECT_EQ(notes, itv && sheet ? closed : std::vector<bool>{});
  }
  const std::string banner = itv ? "\n\n  !!! The End of Intervention Simulation !!!\n\n"
                                 : "\n\n  !!! The End of Baseline Simulation !!!\n\n";
  EXPECT_EQ(reports().out.substr(reports().out.size() - banner.size()), banner);
}

TEST_P(TownReports, SameInputsGiveTheSameBytes) {
  const TownRun again = run_town(GetParam());
  EXPECT_EQ(again.out, reports().out);
  EXPECT_EQ(again.files.size(), reports().files.size());
  for (const auto& [name, bytes] : reports().files) EXPECT_TRUE(again.files.at(name) == bytes) << name;
}

TEST_P(TownReports, OneSimulationHasNoSpread) {
  const TownRun one = run_town(GetParam(), "#simulations\n1\n");
  const std::string& summary = one.files.at("summary.out");
  for (const char* kind : {"UNVACCINATED: ", "VACCINATED: ", "OVERALL: MEAN"}) {
    SCOPED_TRACE(kind);
    const std::vector<std::string> found = lines_starting(summary, kind);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(found[0].find("STDDEV 0.000000 "), std::string::npos) << found[0];
    const std::string line = found[0];
    const auto value_after = [&](const std::string& label) {
      const std::size_t at = line.find(label) + label.size();
      return line.substr(at, line.find(' ', at) - at);
    };
    EXPECT_EQ(value_after("MIN "), value_after("MEAN "));
    EXPECT_EQ(value_after("MAX "), value_after("MEAN "));
  }
  // Each weekly average is that simulation's week count x 10000 (or 100000) / popsize.
  const std::vector<std::string> weeks = lines_starting(one.files.at("weekreport.out"), "Week ");
  const std::vector<std::string> averages = lines_starting(one.files.at("weekreportsumexcel.xls"), "Week ");
  ASSERT_EQ(weeks.size(), 12u);
  ASSERT_EQ(averages.size(), 12u);
  for (int w = 0; w < 12; ++w) {
    const std::vector<double> count = numbers_of(weeks[w]);
    char expected[128];
    std::snprintf(expected, sizeof expected, "Week %d\t%0.8f\t%0.8f\t%0.8f", w + 1,
                  count.at(0) * 10000 / kPopsize, count.at(1) * 100000 / kPopsize,
                  count.at(2) * 100000 / kPopsize);
    EXPECT_EQ(averages[w], expected);
  }
  EXPECT_EQ(lines_of(one.files.at("simdata.out")).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, TownReports,
                         ::testing::Values(Variant::kBaseline, Variant::kIntervention),
                         [](const auto& info) { return info.param == Variant::kBaseline ? "bas" : "itv"; });

}  // namespace
}  // namespace orvane::testing
