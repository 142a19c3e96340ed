/*
 * Tests `read_run` against the two fixture run directories and against damaged copies of them. A
 * test that changes files first copies a fixture into a `ScratchDir` with `copy_fixture`. It then
 * edits the copy through `read_file`/`write_file` or the two local helpers and calls `read_run`.
 * Successful reads are checked field by field. Refusals are checked by catching `ReportError` and
 * looking for fragments of its one-line message.
 */
#include "run_reports.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "plot_test_support.hpp"

namespace orvane::plot {
namespace {

using namespace orvane::plot::testing;

// The fixture is read in place, without a copy, because nothing in it is changed.
TEST(ReadRun, BaselineRunGivesEverySimulationDayByDay) {
  const RunReports run = read_run(kFixtures / "expected-bas");
  EXPECT_EQ(run.variant, Variant::kBaseline);
  EXPECT_EQ(run.title, "Synthetic town, seasonal influenza");
  ASSERT_EQ(run.simulations.size(), 4u);
  for (const SimulationReport& sim : run.simulations) {
    // Every simulation must hold days 1 through 84, and `days_run` must agree with that count.
    ASSERT_EQ(sim.days.size(), 84u);
    EXPECT_EQ(sim.days.front().day, 1);
    EXPECT_EQ(sim.days.back().day, 84);
    EXPECT_EQ(sim.days_run, 84);
    EXPECT_FALSE(sim.school_closing.has_value());  // the baseline program writes no school notes
  }
  // Simulation 3 of the fixture: "Total 102 3 1"; simdata line 3; summary class 4.
  EXPECT_EQ(run.simulations[2].total_infections, 102);
  EXPECT_EQ(run.simulations[2].total_hospitalizations, 3);
  EXPECT_EQ(run.simulations[2].total_deaths, 1);
  // `EXPECT_DOUBLE_EQ` allows a difference of only four ULPs, so the parsed value must equal the
  // decimal literal almost exactly.
  EXPECT_DOUBLE_EQ(run.simulations[2].attack_overall, 0.272727);
  EXPECT_DOUBLE_EQ(run.simulations[2].attack_unvaccinated, 0.334693);
  // `age_class_attack` belongs to the whole run and is indexed from 0, so index 3 is the summary
  // class 4 named in the note above.
  EXPECT_DOUBLE_EQ(run.age_class_attack[3].overall, 0.1122);
  EXPECT_DOUBLE_EQ(run.age_class_attack[0].vaccinated, 0.2494);
  EXPECT_EQ(run.persons, 396);  // the records of the fixture's pop.dat
}

TEST(ReadRun, SchoolClosingNotesBelongToTheirSimulation) {
  // A copy is needed because the school-note file is rewritten below.
  ScratchDir scratch;
  const fs::path dir = copy_fixture("expected-itv", scratch.path());
  // Say "no closing" for simulation 2 only: the second note of the file.
  std::string text = read_file(dir / "ExcDayAGilln_itv.xls");
  const std::string closing = "There is school closing at this simulation";
  // The second search starts one past the first match, so it cannot find the first note again;
  // with a single note it returns npos and the assertion stops the test.
  const auto second = text.find(closing, text.find(closing) + 1);
  ASSERT_NE(second, std::string::npos);
  text.replace(second, closing.size(), "There is not any school closing at this simulation");
  write_file(dir / "ExcDayAGilln_itv.xls", text);

  const RunReports run = read_run(dir);
  EXPECT_EQ(run.variant, Variant::kIntervention);
  ASSERT_EQ(run.simulations.size(), 4u);
  // Only the second entry becomes false; the other three keep the fixture's closing notes.
  const std::vector<std::optional<bool>> expected = {true, false, true, true};
  for (std::size_t s = 0; s < 4; ++s)
    EXPECT_EQ(run.simulations[s].school_closing, expected[s]) << "simulation " << s + 1;
}

/// Keeps the lines of `file` before the `n`th line (counting from 1) that starts with `prefix`.
void cut_before_nth(const fs::path& file, const std::string& prefix, int n) {
  // Every kept line is written back with a line end, so the result always ends in one. If fewer
  // than `n` lines match, the whole file is kept.
  std::string kept;
  int seen = 0;
  for (const std::string& line : lines_of(read_file(file))) {
    // `rfind(prefix, 0) == 0` means the line starts with `prefix`; because `&&` short-circuits,
    // `seen` counts only such lines. For example, prefix "TOTAL" with `n` 4 drops the fourth TOTAL
    // line and everything after it.
    if (line.rfind(prefix, 0) == 0 && ++seen == n) break;
    kept += line + "\n";
  }
  write_file(file, kept);
}

void replace_first(const fs::path& file, const std::string& from, const std::string& to) {
  std::string text = read_file(file);
  const auto at = text.find(from);
  // A failed `ASSERT_NE` marks the test as failed but returns from this helper only, not from the
  // calling test.
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  write_file(file, text);
}

// `fixture` names the run to copy, and `damage` edits that copy before `read_run` is called.
struct RefusalCase {
  std::string name;
  std::string fixture;
  std::function<void(const fs::path&)> damage;
  std::vector<std::string> message_parts;  ///< each must appear in the one-line message
};

TEST(ReadRun, RefusesMissingTruncatedAndInconsistentReports) {
  const std::vector<RefusalCase> cases = {
      {"no reports at all",
       "expected-bas",
       [](const fs::path& d) {
         // Removing every file leaves an empty directory, which must be refused as not a run
         // directory.
         for (const auto& e : fs::directory_iterator(d)) fs::remove(e.path());
       },
       {"not a run directory", "dayreport.out is missing"}},
      {"one report missing",
       "expected-bas",
       [](const fs::path& d) { fs::remove(d / "dayagdead.out"); },
       {"dayagdead.out is missing"}},
      {"no variant file",
       "expected-bas",
       [](const fs::path& d) { fs::remove(d / "output_day_bas.xls"); },
       {"output_day_bas.xls or output_day_itv.xls is missing"}},
      {"reports of both programs",
       "expected-bas",
       [](const fs::path& d) { fs::copy_file(d / "output_day_bas.xls", d / "output_day_itv.xls"); },
       {"both programs"}},
      {"empty report",
       "expected-bas",
       [](const fs::path& d) { write_file(d / "summary.out", ""); },
       {"summary.out", "is empty"}},
      {"cut inside a line",
       "expected-bas",
       [](const fs::path& d) {
         const std::string text = read_file(d / "dayagilln.out");
         // The search for a line starting "42\t" begins halfway through the file. Keeping three
         // characters past the newline leaves "\n42" with no tab or line end, so the file stops
         // inside a line.
         write_file(d / "dayagilln.out", text.substr(0, text.find("\n42\t", text.size() / 2) + 3));
       },
       {"dayagilln.out", "cut off in the middle of a line"}},
      {"simulation cut after day 40, file ends",
       "expected-bas",
       [](const fs::path& d) { cut_before_nth(d / "dayaghosp.out", "41\t", 3); },
       {"dayaghosp.out", "cut off: simulation 3 ends after day 40"}},
      {"last TOTAL line lost",
       "expected-bas",
       [](const fs::path& d) { cut_before_nth(d / "dayagdead.out", "TOTAL", 4); },
       {"dayagdead.out", "simulation 4 ends after day 84 without its TOTAL line"}},
      {"dayreport.out ends before the last proportions",
       "expected-bas",
       [](const fs::path& d) { cut_before_nth(d / "dayreport.out", "OVERALL", 4); },
       {"dayreport.out", "simulation 4 has no Proportion line"}},
      {"daily totals end with a whole simulation missing",
       "expected-bas",
       [](const fs::path& d) { cut_before_nth(d / "dayreport.out", "SIMULATION", 4); },
       {"dayreport.out: cut off: 3 simulations, but dayagilln.out has 4"}},
      {"age-group report ends with a whole simulation missing",
       "expected-bas",
       [](const fs::path& d) { cut_before_nth(d / "dayaghosp.out", "1\t", 4); },
       {"dayaghosp.out: cut off: 3 simulations, but dayreport.out has 4"}},
      {"simulation data short of one simulation",
       "expected-bas",
       [](const fs::path& d) { cut_before_nth(d / "simdata.out", "0.514284", 1); },
       {"simdata.out", "cut off: 3 simulations, but dayreport.out has 4"}},
      {"summary without its last section",
       "expected-itv",
       [](const fs::path& d) { cut_before_nth(d / "summary.out", "NURSING", 1); },
       {"summary.out", "cut off before the nursing-home statistics"}},
      {"last school note lost",
       "expected-itv",
       [](const fs::path& d) { cut_before_nth(d / "ExcDayAGilln_itv.xls", " There is school closing", 4); },
       {"ExcDayAGilln_itv.xls", "simulation 4 has no school-closing note"}},
      {"a run stopped among the renames of its reports",
       "expected-bas",
       [](const fs::path& d) { write_file(d / "reports.journal", "orvane report set\n"); },
       {"report set is unfinished", "reports.journal"}},
      {"outcome.out cut inside a line",
       "expected-bas",
       [](const fs::path& d) {
         const std::string text = read_file(d / "outcome.out");
         // Dropping the last four characters removes the final line end together with part of the
         // last line.
         write_file(d / "outcome.out", text.substr(0, text.size() - 4));
       },
       {"outcome.out:", "cut off in the middle of a line"}},
      {"outcome.out of junk without a line end",
       "expected-bas",
       [](const fs::path& d) { write_file(d / "outcome.out", std::string(1 << 20, 'x')); },
       {"outcome.out:1:", "cut off"}},
      {"outcome.out without persons",
       "expected-bas",
       [](const fs::path& d) { write_file(d / "outcome.out", "pop_i\npepole_i=0\n"); },
       {"outcome.out", "lists no person"}},
      {"age groups do not add up",
       "expected-bas",
       [](const fs::path& d) {
         // The first line whose day total and age groups are all 0 gets a 1 in its last group,
         // while its total stays 0.
         replace_first(d / "dayagdead.out", "1\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t",
                       "1\t0\t0\t0\t0\t0\t0\t0\t0\t0\t1\t");
       },
       {"dayagdead.out:1:", "the age groups add up to 1, not to the day's 0"}},
      {"a day missing in the middle",
       "expected-bas",
       [](const fs::path& d) { replace_first(d / "dayreport.out", "\n7\t\t", "\n70\t\t"); },
       {"dayreport.out:", "day 70 where day 7 was due"}},
      {"age-group report disagrees with the daily totals",
       "expected-bas",
       [](const fs::path& d) {
         // Move one infection from day 1 to day 2 in dayagilln.out: each line and the TOTAL stay consistent.
         std::string text = read_file(d / "dayagilln.out");
         // The first "\n1\t" is day 1 of simulation 1, and day 2 is searched for only after it, so
         // both lines come from the same simulation.
         const auto day1 = text.find("\n1\t");
         const auto day2 = text.find("\n2\t", day1);
         // Each line is taken without its surrounding newlines, so it can be split into fields and
         // rebuilt.
         const auto line1 = text.substr(day1 + 1, text.find('\n', day1 + 1) - day1 - 1);
         const auto line2 = text.substr(day2 + 1, text.find('\n', day2 + 1) - day2 - 1);
         auto f1 = split_tabs(line1);
         auto f2 = split_tabs(line2);
         // Field 0 is the day and field 1 the day's total; the scan from field 2 stops at the
         // first age group that is not "0".
         std::size_t g = 2;
         while (g < f1.size() && f1[g] == "0") ++g;  // an age group with an infection on day 1
         // The group must have been found below index 11, or there is nothing on day 1 to move.
         ASSERT_LT(g, 11u);
         for (auto* f : {&f1, &f2}) {
           // Day 1 loses one in both its total and group `g`, and day 2 gains one in both. Each
           // line therefore still adds up and the simulation's TOTAL is unchanged; only a
           // comparison with dayreport.out can notice the change.
           const int sign = f == &f1 ? -1 : 1;
           (*f)[1] = std::to_string(std::stoi((*f)[1]) + sign);
           (*f)[g] = std::to_string(std::stoi((*f)[g]) + sign);
         }
         // `join` rebuilds a line with tabs between the fields and none at either end.
         auto join = [](const std::vector<std::string>& f) {
           std::string s;
           for (std::size_t i = 0; i < f.size(); ++i) s += (i ? "\t" : "") + f[i];
           return s;
         };
         // The search text keeps the newlines on both sides, so it matches the whole line and not
         // a longer line that merely contains it.
         replace_first(d / "dayagilln.out", "\n" + line1 + "\n", "\n" + join(f1) + "\n");
         replace_first(d / "dayagilln.out", "\n" + line2 + "\n", "\n" + join(f2) + "\n");
       },
       {"dayagilln.out", "simulation 1, day 1:", "but dayreport.out has"}},
  };
  // Each case gets its own scratch directory and a fresh copy, so one case's damage never reaches
  // another.
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    const fs::path dir = copy_fixture(c.fixture, scratch.path());
    c.damage(dir);
    try {
      read_run(dir);
      // Returning normally is recorded as a failure, and the loop goes on to the next case.
      ADD_FAILURE() << "read without complaint";
    } catch (const ReportError& e) {
      const std::string message = e.what();
      // The message must be a single line, with no line break anywhere in it.
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
      for (const std::string& part : c.message_parts)
        EXPECT_NE(message.find(part), std::string::npos) << message;
    }
  }
}

// `EXPECT_THROW` fails here if `read_run` returns normally or throws any type other than
// `ReportError`.
TEST(ReadRun, RefusesADirectoryThatDoesNotExist) {
  ScratchDir scratch;
  EXPECT_THROW(read_run(scratch.path() / "nowhere"), ReportError);
}

}  // namespace
}  // namespace orvane::plot
