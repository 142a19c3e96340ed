// The per-simulation summaries and the statistics over all simulations: progress lines, attack
// rates and their spread, rates by age group, nursing-home shares, infection histories, the school
// notes of the intervention program, and quotients whose denominator is zero.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "reports/report_rig.hpp"

namespace orvane::testing {
namespace {

/// Four persons: class 3 / age group 4, class 2 / group 2, and two of class 4 / group 7.
const char* const kFourPersons =
    "2\n11 1 5 4 0 0 0 0 0\n12 1 3 2 0 0 0 0 0\n21 2 6 7 0 0 0 0 0\n22 2 6 7 0 0 0 0 0\n";
// Sets each of the four vaccination probabilities to 0; appended to small_parameter_file's text,
// these later occurrences replace its 0.2 values.
const char* const kNobodyVaccinated =
    "#vaccination-probability-1\n0\n#vaccination-probability-2\n0\n#vaccination-probability-3\n0\n"
    "#vaccination-probability-4\n0\n";

// Counts overlapping matches, because each search restarts one character after the last hit: "aaa"
// holds "aa" twice.
int occurrences(const std::string& text, const std::string& piece) {
  int n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// The default -1 is what these tests use for an infection that has ended; a day number marks one
// still under way.
void infected(RunState& run, std::int32_t i, std::int32_t disease_day = -1) {
  run.persons[i].disease_day = disease_day;
}

TEST(FinalStatistics, AttackRatesOverTwoSimulationsAndRatesByAgeGroup) {
  ReportRig rig(kFourPersons, small_parameter_file(std::string("#simulations\n2\n") + kNobodyVaccinated),
                Variant::kBaseline);
  // Events are scripted by day and age group; with four persons each event is a quarter, so this
  // run's line reads 0.25 for illness, hospitalization and death.
  rig.simulate({{3, {{Event::kInfection, 4}, {Event::kHospitalization, 4}}}, {6, {{Event::kDeath, 4}}}},
               [](RunState& run) { infected(run, 1); });
  rig.simulate({{2, {{Event::kInfection, 4}, {Event::kInfection, 2}, {Event::kInfection, 7}}}},
               [](RunState& run) {
                 infected(run, 1);
                 infected(run, 2);
                 infected(run, 3, 5);  // still infected on the last day: counts too
               });
  // Each line divides the run's event counts by the four persons: 1/4 for each column in run 1,
  // and 3/4 ill with nothing else in run 2.
  EXPECT_EQ(rig.standard_output(),
            "Test town\n\nSIM\tILL\t\tHOSPITALIZED\tDEAD\t\t\t\n"
            "1\t0.250000\t0.250000\t0.250000\n"
            "2\t0.750000\t0.000000\t0.000000\n");
  auto files = rig.finish();
  // Unvaccinated: 1 / 4.001 and 3 / 4.001; the spread divides by N. Vaccinated: 0 / 0.001, and the
  // minimum starts at 1. Class 1 is empty, each class has no vaccinated person.
  EXPECT_EQ(files["summary.out"],
            "\nTest town\n\nAVERAGE ATTACK RATES BY AGE GROUP\nAGE\tUNVAC\t\tVAC\t\tOVERALL\n"
            "1\t0.0000\t0.0000\t0.0000\n"
            "2\t0.5000\t0.0000\t0.5000\n"
            "3\t1.0000\t0.0000\t1.0000\n"
            "4\t0.2500\t0.0000\t0.2500\n"
            "\n\n\nAVERAGE OVER ALL 2 SIMULATIONS\n"
            "UNVACCINATED: MEAN 0.499875    STDDEV 0.249938   MIN 0.249938   MAX 0.749813\n"
            "VACCINATED: MEAN 0.000000    STDDEV 0.000000   MIN 0.000000   MAX 0.000000\n"
            "OVERALL: MEAN 0.500000    STDDEV 0.250000   MIN 0.250000   MAX 0.750000\n"
            "\nATTACK,HOSPITALIZATION,DEATH RATES BY AGE GROUP\n"
            "AGE GROUP 1: 0.000000\t 0.000000\t 0.000000\n"
            "AGE GROUP 2: 0.500000\t 0.000000\t 0.000000\n"
            "AGE GROUP 3: 0.000000\t 0.000000\t 0.000000\n"
            "AGE GROUP 4: 1.000000\t 0.500000\t 0.500000\n"
            "AGE GROUP 5: 0.000000\t 0.000000\t 0.000000\n"
            "AGE GROUP 6: 0.000000\t 0.000000\t 0.000000\n"
            "AGE GROUP 7: 0.250000\t 0.000000\t 0.000000\n"
            "AGE GROUP 8: 0.000000\t 0.000000\t 0.000000\n"
            "AGE GROUP 9: 0.000000\t 0.000000\t 0.000000\n"
            "OVERALL: 0.500000\t 0.125000\t 0.125000\n"
            "NURSING HOME STATISTICS\nILL: 0.00000\tHOSP: 0.00000\tDEAD: 0.00000\n");
  // One row per simulation, repeating the per-run unvaccinated and overall rates whose mean and
  // spread summary.out shows.
  EXPECT_EQ(
      files["simdata.out"],
      "UNVAC\t\tVAC\t\tOVERALL\tDAYS\n0.249938\t0.000000\t0.250000\t84\n0.749813\t0.000000\t0.750000\t84\n");
}

// Worked shares over 4 residents times 2 runs, so 8 resident-runs: ill counts ended infections
// (persons 1 and 2 in run 1, persons 1 and 4 in run 2) giving 4/8 = 0.5, hospitalized only person
// 1 in run 1 giving 1/8 = 0.125, dead persons 1 and 4 giving 2/8 = 0.25.
TEST(FinalStatistics, NursingHomeIllShareCountsEveryEndedInfectionTheDeadIncluded) {
  // Four residents and one person outside the home, over two simulations.
  ReportRig rig(
      "5\n1 1 6 9 0 0 0 1 0\n2 2 6 9 0 0 0 1 0\n3 3 6 9 0 0 0 1 0\n4 4 6 9 0 0 0 1 0\n5 5 5 5 0 0 0 0 0\n",
      small_parameter_file("#simulations\n2\n"), Variant::kBaseline);
  rig.simulate({}, [](RunState& run) {
    infected(run, 1);
    run.persons[1].dead = 1;
    run.persons[1].ever_hospitalized = 1;
    infected(run, 2);
    infected(run, 3, 2);  // not over yet: not counted
    infected(run, 5);
    run.persons[5].dead = 1;  // not a resident
  });
  rig.simulate({}, [](RunState& run) {
    infected(run, 1);
    infected(run, 4);
    run.persons[4].dead = 1;
  });
  auto files = rig.finish();
  const std::string& summary = files["summary.out"];
  const std::string expected = "NURSING HOME STATISTICS\nILL: 0.50000\tHOSP: 0.12500\tDEAD: 0.25000\n";
  ASSERT_GE(summary.size(), expected.size());
  // Only the tail is compared, since the nursing-home section closes the file.
  EXPECT_EQ(summary.substr(summary.size() - expected.size()), expected);
}

// Infection rates here: unvaccinated 1 of 2 gives 1 / 2.001 = 0.499750, vaccinated 1 of 1 gives 1
// / 1.001 = 0.999001, overall 2/3; with one simulation every spread is zero and min equals max.
TEST(FinalStatistics, ZeroDenominatorsPrintZeroWithTheFormatsDecimals) {
  // A vaccinated child and two unvaccinated adults: classes 1 and 4 are empty, class 2 has nobody
  // unvaccinated, age group 9 nobody, and there is no nursing-home resident.
  ReportRig rig("2\n1 1 3 2 0 0 0 0 0\n2 1 5 5 0 0 0 0 0\n3 2 5 5 0 0 0 0 0\n",
                small_parameter_file(std::string(kNobodyVaccinated) + "#vaccination-probability-2\n2\n"),
                Variant::kBaseline);
  // Checks the outcome of class 2's probability override before the expected lines rely on who is
  // vaccinated.
  ASSERT_EQ(rig.community().persons[1].vaccinated, 1);
  ASSERT_EQ(rig.community().persons[2].vaccinated, 0);
  rig.simulate({}, [](RunState& run) {
    infected(run, 1);
    infected(run, 2);
  });
  auto files = rig.finish();
  const std::string& summary = files["summary.out"];
  for (const char* line :
       {"\n1\t0.0000\t0.0000\t0.0000\n", "\n2\t0.0000\t0.9901\t1.0000\n", "\n3\t0.5000\t0.0000\t0.5000\n",
        "\n4\t0.0000\t0.0000\t0.0000\n",
        "UNVACCINATED: MEAN 0.499750    STDDEV 0.000000   MIN 0.499750   MAX 0.499750\n",
        "VACCINATED: MEAN 0.999001    STDDEV 0.000000   MIN 0.999001   MAX 0.999001\n",
        "OVERALL: MEAN 0.666667    STDDEV 0.000000   MIN 0.666667   MAX 0.666667\n",
        "\nAGE GROUP 9: 0.000000\t 0.000000\t 0.000000\n", "ILL: 0.00000\tHOSP: 0.00000\tDEAD: 0.00000\n"})
    EXPECT_NE(summary.find(line), std::string::npos) << line;
  // No "nan" or "inf" anywhere means each empty denominator came out as a plain zero.
  EXPECT_EQ(summary.find("nan"), std::string::npos);
  EXPECT_EQ(summary.find("inf"), std::string::npos);
}

TEST(SimulationSummaries, SchoolNotesOnlyFromTheInterventionProgramAfterEachSpreadsheetTotal) {
  for (const Variant variant : {Variant::kBaseline, Variant::kIntervention}) {
    const bool itv = variant == Variant::kIntervention;
    SCOPED_TRACE(itv ? "itv" : "bas");
    ReportRig rig(kFourPersons, small_parameter_file("#simulations\n2\n"), variant);
    // The first run is marked as having closed schools and the second as not, so the intervention
    // sheets should carry one note of each kind.
    rig.simulate({{4, {{Event::kInfection, 2}}}}, [](RunState& run) { run.school_closing_flag = 1; });
    rig.simulate({}, [](RunState& run) { run.school_closing_flag = 0; });
    auto files = rig.finish();
    const std::string v = itv ? "_itv" : "_bas";
    for (const auto& [out_name, sheet_name] :
         {std::pair{"dayagilln.out", "ExcDayAGilln"}, std::pair{"dayaghosp.out", "ExcDayAGhosp"},
          std::pair{"dayagdead.out", "ExcDayAGdead"}}) {
      SCOPED_TRACE(sheet_name);
      // Sheet files are named by the sheet name, the program suffix and ".xls", e.g.
      // ExcDayAGilln_itv.xls.
      const std::string& sheet = files[sheet_name + v + ".xls"];
      ASSERT_FALSE(sheet.empty());
      EXPECT_EQ(files[out_name].find("school closing"), std::string::npos);
      if (!itv) {
        EXPECT_EQ(sheet.find("school closing"), std::string::npos);
        continue;
      }
      // The first run's note must be followed by the next run's "### DAYLY REPORT" block, which
      // places it after that run's rows and before the next run's.
      const std::string closed =
          "\t\n\n\n\n\n There is school closing at this simulation \n\n\n\n### DAYLY REPORT";
      EXPECT_NE(sheet.find(closed), std::string::npos);
      const std::string open = "\t\n\n\n\n\n There is not any school closing at this simulation \n\n";
      ASSERT_GE(sheet.size(), open.size());
      EXPECT_EQ(sheet.substr(sheet.size() - open.size()), open) << "the last thing in the file";
      // Both notes begin with " There is", so two matches means exactly one note per simulation.
      EXPECT_EQ(occurrences(sheet, " There is"), 2) << "one note each";
    }
  }
}

// outcome.out lists every person once, then one line per simulation numbered from 0 with that
// run's infection day; persons whose day was not set show -1, and days 0 and 84 print as given.
TEST(FinalStatistics, InfectionHistoriesOfEveryPersonAndSimulation) {
  ReportRig rig(kFourPersons, small_parameter_file("#simulations\n2\n"), Variant::kBaseline);
  rig.simulate({}, [](RunState& run) {
    run.persons[1].infection_day = 12;
    run.persons[2].infection_day = 0;
  });
  rig.simulate({}, [](RunState& run) {
    run.persons[2].infection_day = 0;
    run.persons[4].infection_day = 84;
  });
  auto files = rig.finish();
  EXPECT_EQ(
      files["outcome.out"],
      "pop_i=1   id =11\tfamily =1\t\npepole_i=0,   daysinfs_i =12\t\npepole_i=1,   daysinfs_i =-1\t\n\n\n"
      "pop_i=2   id =12\tfamily =1\t\npepole_i=0,   daysinfs_i =0\t\npepole_i=1,   daysinfs_i =0\t\n\n\n"
      "pop_i=3   id =21\tfamily =2\t\npepole_i=0,   daysinfs_i =-1\t\npepole_i=1,   daysinfs_i =-1\t\n\n\n"
      "pop_i=4   id =22\tfamily =2\t\npepole_i=0,   daysinfs_i =-1\t\npepole_i=1,   daysinfs_i =84\t\n\n\n");
}

}  // namespace
}  // namespace orvane::testing
