// The plan: reading the table, the grid of --vary, and every refusal before anything runs.

#include "plan.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "config/keyword_table.hpp"
#include "keyword_access.hpp"
#include "numerics/random_source.hpp"
#include "results.hpp"
#include "run_inputs.hpp"
#include "sweep_output.hpp"
#include "sweep_test_support.hpp"

namespace orvane::sweep {
namespace {

using testing::kGolden;
using testing::read_file;

BaseInputs golden_base() {
  return read_base_inputs(read_file(kGolden / "Orvane" / "baseline.txt"),
                          read_file(kGolden / "Orvane" / "intervention.txt"));
}

// Lines end in both CRLF and LF, a blank line sits between the rows, and the row "early" ends in
// an empty cell that must survive as "" rather than shrink the row.
TEST(Plan, ReadsRowsWithEmptyCellsAndIgnoresBlankLines) {
  const Plan plan = read_plan(
      "scenario\tillness-incidence-to-close-schools\tseed\r\n"
      "early\t0.01\t\r\n\nlate\t0.05\t7\n",
      "plan.tsv");
  ASSERT_EQ(plan.keywords, (std::vector<std::string>{"illness-incidence-to-close-schools", "seed"}));
  ASSERT_EQ(plan.scenarios.size(), 2u);
  EXPECT_EQ(plan.scenarios[0].name, "early");
  EXPECT_EQ(plan.scenarios[0].cells, (std::vector<std::string>{"0.01", ""}));
  EXPECT_EQ(plan.scenarios[1].cells, (std::vector<std::string>{"0.05", "7"}));
  EXPECT_EQ(plan.scenarios[1].origin, "plan.tsv line 4");
}

// Two values times three give six scenarios, named by joining the values with "_" in keyword
// order; the first keyword changes slowest, so index 4 is the second of the "14" group, "14_0.02".
TEST(Plan, VaryBuildsTheCartesianProductFirstKeywordSlowest) {
  const Plan plan = expand_plan({}, {parse_variation("close-schools-length=7,14"),
                                     parse_variation("illness-incidence-to-close-schools=0.01,0.02,2")});
  std::vector<std::string> names;
  for (const Scenario& s : plan.scenarios) names.push_back(s.name);
  EXPECT_EQ(names, (std::vector<std::string>{"7_0.01", "7_0.02", "7_2", "14_0.01", "14_0.02", "14_2"}));
  EXPECT_EQ(plan.scenarios[4].cells, (std::vector<std::string>{"14", "0.02"}));

  // Crossing a table with --vary repeats each row once per value: the name gains "_" and the
  // value, and the varied cell follows the row's own cells, so index 3 is row b with 14.
  const Plan crossed = expand_plan(read_plan("scenario\tseed\na\t1\nb\t2\n", "p.tsv"),
                                   {parse_variation("close-schools-length=7,14")});
  ASSERT_EQ(crossed.scenarios.size(), 4u);
  EXPECT_EQ(crossed.scenarios[3].name, "b_14");
  EXPECT_EQ(crossed.scenarios[3].cells, (std::vector<std::string>{"2", "14"}));
}

// Each refusal names the row and the column it comes from.
TEST(Plan, RefusalTable) {
  struct Case {
    const char* plan;
    const char* message;
  };
  // A message need only occur inside what(), so the refusal may add context around it, such as the
  // row's origin.
  const Case cases[] = {
      {"name\tseed\na\t1\n", "plan.tsv line 1, column 1: the first column must be \"scenario\""},
      {"scenario    seed\na    1\n",
       "plan.tsv line 1, column 1: the first column must be \"scenario\", not \"scenario    seed\" (columns "
       "are "
       "separated by tabs, not spaces)"},
      {"scenario\tseed\na  1\n",
       "plan.tsv line 2: one cell \"a  1\", but the header has 2 columns (columns are separated by tabs, not "
       "spaces)"},
      {"scenario\tseed\na\t1\na\t2\n", "plan.tsv line 3, column scenario: \"a\" names two scenarios"},
      {"scenario\tseed\n../up\t1\n", "plan.tsv line 2, column scenario: \"../up\" cannot name a directory"},
      {"scenario\tseed\tseed\na\t1\t2\n", "column seed: the keyword has two columns"},
      {"scenario\tseed\na\t1\t2\n", "plan.tsv line 2: 3 cells, but the header has 2 columns"},
      {"scenario\tclose-school\na\t1\n",
       "plan.tsv line 2 (scenario a), column close-school: no such keyword"},
      {"scenario\tseed\na\t010\n", "column seed: \"010\" has a leading zero"},
      {"scenario\tseed\na\t0x10\n", "column seed: \"0x10\" is not a whole number"},
      {"scenario\tseed\na\t1e1\n", "column seed: \"1e1\" is not a whole number"},
      {"scenario\tseed\na\t4294967297\n", "column seed: \"4294967297\" is outside the 32-bit range"},
      {"scenario\ttheta\na\t0,05\n", "column theta: \"0,05\" is not a number"},
      {"scenario\ttheta\na\t2e\n", "column theta: \"2e\" has an exponent without digits"},
      {"scenario\ttheta\na\t1e39\n", "column theta: \"1e39\" is too large"},
      {"scenario\ttheta\na\tnan\n", "column theta: \"nan\" is not a number"},
      {"scenario\tdaycare-contact-rate\na\t5\n", "\"5\" has 1 values, the keyword takes 2"},
      {"scenario\ttitle\na\t"
       "an unusually long title for a scenario, longer than the programs keep\n",
       "column title: a title has at most 49 characters"},
  };
  // A case may be refused by the reader or by the value check; a plan that passes both counts as a
  // failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plan);
    try {
      const Plan plan = read_plan(c.plan, "plan.tsv");
      check_plan_values(plan);
      ADD_FAILURE() << "accepted";
    } catch (const PlanError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      // Every refusal must fit on one line of standard error.
      EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
    }
  }
}

// Refused: a --vary without "=", an empty value between commas, and one keyword given to two
// --vary.
TEST(Plan, VaryRefusesMalformedAndRepeatedKeywords) {
  EXPECT_THROW(parse_variation("seed"), PlanError);
  EXPECT_THROW(parse_variation("seed=1,,2"), PlanError);
  EXPECT_THROW(expand_plan({}, {parse_variation("seed=1"), parse_variation("seed=2")}), PlanError);
}

// The row's values are what the programs read from the written files, field for field; the base
// values stay everywhere else.
TEST(RunInputs, WrittenFilesReadBackToTheRow) {
  // Base values come from the golden inputs, so any field the row leaves alone can be compared
  // with them.
  const BaseInputs base = golden_base();
  const Plan plan = read_plan(
      "scenario\tillness-incidence-to-close-schools\tdaycare-contact-rate\ttitle\tsimulations\n"
      "a\t0.02\t3 4\tThreshold 2%\t2\n",
      "plan.tsv");
  check_plan_values(plan);
  // No replicate seed is passed, so the seed column's absence leaves the base seed in place, as
  // checked below.
  const RunInputs run = make_run_inputs(base, plan, plan.scenarios[0], std::nullopt);
  for (const Parameters* p : {&run.baseline, &run.intervention}) {
    EXPECT_EQ(p->illness_incidence_to_close_schools, 0.02f);
    EXPECT_EQ(p->daycare_contact_rate, (Pair<std::int32_t>{3, 4}));
    // The title is stored with a trailing newline, the form the record holds it in.
    EXPECT_EQ(p->title, "Threshold 2%\n");
    EXPECT_EQ(p->simulations, 2);
    EXPECT_EQ(p->seed, base.baseline.seed);
  }
  EXPECT_EQ(run.baseline.trans_prob, base.baseline.trans_prob);
}

// A column sets its own keyword and no other, for every keyword of the table: the reader matches "#" lines
// by substring, so a keyword inside another's name would otherwise take the value.
TEST(RunInputs, EveryKeywordColumnSetsExactlyItsKeyword) {
  const BaseInputs base = golden_base();
  for (const KeywordEntry& entry : baseline_keyword_table()) {
    SCOPED_TRACE(entry.keyword);
    // The test value is "A title" for a title and otherwise "77" once per value the keyword takes;
    // a keyword of count 2 gets "77 77".
    std::string value = entry.kind == ValueKind::kTitle ? "A title" : "";
    for (int i = 0; i < entry.count && entry.kind != ValueKind::kTitle; ++i) value += i ? " 77" : "77";
    Plan plan;
    plan.keywords = {entry.keyword};
    plan.scenarios = {{"s", {value}, "plan.tsv line 2"}};
    check_plan_values(plan);
    const RunInputs run = make_run_inputs(base, plan, plan.scenarios[0], std::nullopt);
    // The first field that differs from the base, in table order, must be this keyword.
    EXPECT_EQ(first_difference(base.baseline, run.baseline, baseline_keyword_table()), entry.keyword);
    // Set back to its base value as the tables show it, the keyword leaves the record as it was.
    Plan back = plan;
    back.scenarios[0].cells[0] = value_text(base.baseline, baseline_keyword_table(), entry.keyword);
    // A keyword whose base value prints as empty text has no round trip to check and is skipped.
    if (back.scenarios[0].cells[0].empty()) continue;
    const Parameters again = make_run_inputs(base, back, back.scenarios[0], std::nullopt).baseline;
    // nullopt means the rebuilt record matches the base in every keyword of the table.
    EXPECT_EQ(first_difference(base.baseline, again, baseline_keyword_table()), std::nullopt);
  }
}

// Replicate seeds sit at evenly spaced points of the generator's cycle, the first at the scenario's seed.
TEST(Replicates, SeedsAreEvenlySpacedOnTheCycle) {
  SweepSetup setup;
  // With no table and no --vary the plan holds one scenario, whose runs are named from "base".
  setup.plan = expand_plan({}, {});
  setup.programs = {Variant::kIntervention};
  setup.replicates = 3;
  const BaseInputs base = golden_base();
  const std::vector<sweep::Run> runs = list_runs(setup, base);
  ASSERT_EQ(runs.size(), 3u);
  const std::uint64_t spacing = replicate_spacing(3);
  // floor(2147483648 / 3) = 715827882.
  EXPECT_EQ(spacing, 715827882u);  // 2^31 / 3: the draws repeat after 2^31 steps, not 2^32
  EXPECT_EQ(*runs[0].seed, static_cast<std::uint32_t>(base.baseline.seed));
  // Each replicate's seed is the previous one advanced by the spacing, so replicate k sits (k - 1)
  // spacings from the scenario's seed.
  EXPECT_EQ(*runs[1].seed, lcg_advance(*runs[0].seed, spacing));
  EXPECT_EQ(*runs[2].seed, lcg_advance(*runs[1].seed, spacing));
  EXPECT_EQ(runs[2].name, "base-r3");
  // Half the draws' cycle apart, two replicates still draw different numbers.
  RandomSource a, b;
  a.seed(*runs[0].seed);
  b.seed(lcg_advance(*runs[0].seed, replicate_spacing(2)));
  EXPECT_NE(a.next(), b.next());
  // The seed of a replicate is written into its file and read back exactly, negative or not.
  for (const sweep::Run& run : runs) {
    const RunInputs inputs = make_run_inputs(base, setup.plan, setup.plan.scenarios[0], run.seed);
    // The record keeps the seed signed, so a seed above 2^31 - 1 is stored negative; the cast back
    // to 32 unsigned bits must give the replicate's seed unchanged.
    EXPECT_EQ(static_cast<std::uint32_t>(inputs.baseline.seed), *run.seed);
  }
}

TEST(Summary, MeanSpreadAndPercentiles) {
  // Squared deviations from 3 are 1, 4, 0, 1, 4, summing to 10; divided by n - 1 = 4 that gives
  // the variance 2.5.
  const Summary s = summarize({4, 1, 3, 2, 5});
  EXPECT_DOUBLE_EQ(s.mean, 3);
  EXPECT_DOUBLE_EQ(s.sd, std::sqrt(2.5));
  EXPECT_DOUBLE_EQ(s.p50, 3);
  EXPECT_DOUBLE_EQ(s.p025, 1.1);  // linear between order statistics: 1 + 0.1 * (2 - 1)
  // The 97.5th percentile falls at position 0.975 * 4 = 3.9 of the sorted values, so 4 + 0.9 * (5
  // - 4) = 4.9.
  EXPECT_DOUBLE_EQ(s.p975, 4.9);
  const Summary one = summarize({7});
  // A single value has no spread: the sd is 0, not a division by n - 1 = 0, and every percentile
  // is the value itself.
  EXPECT_DOUBLE_EQ(one.sd, 0);
  EXPECT_DOUBLE_EQ(one.p025, 7);
}

}  // namespace
}  // namespace orvane::sweep
