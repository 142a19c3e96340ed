// --steps FILE: the generator steps of the whole run, told without changing a report or a line of
// standard output; a path that cannot be written is refused before the run; a run past the generator's
// period is warned about.

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/test_support.hpp"

namespace orvane::testing {
namespace {

namespace fs = std::filesystem;

std::string program_path(Variant variant) {
  return variant == Variant::kIntervention ? ORVANE_ITV_PATH : ORVANE_BAS_PATH;
}

TEST(Steps, TheCountChangesNoReportAndNoOutput) {
  for (const Variant variant : {Variant::kBaseline, Variant::kIntervention}) {
    SCOPED_TRACE(program_path(variant));
    ScratchDir told, untold, elsewhere;
    install_inputs(example_inputs(), told.path());
    install_inputs(example_inputs(), untold.path());
    const fs::path steps = elsewhere / "steps.txt";
    const ProgramRun with = run_command({program_path(variant), "--steps", steps.string()}, told.path());
    const ProgramRun without = run_command({program_path(variant)}, untold.path());
    ASSERT_EQ(with.status, 0) << with.err;
    ASSERT_EQ(without.status, 0) << without.err;
    EXPECT_EQ(with.out, without.out);
    EXPECT_EQ(with.err, without.err);
    EXPECT_TRUE(files_in(told.path()) == files_in(untold.path())) << "--steps changed a report";
    const std::string count = read_file(steps);
    ASSERT_FALSE(count.empty());
    EXPECT_EQ(count.back(), '\n');
    EXPECT_EQ(count.find_first_not_of("0123456789"), count.size() - 1) << count;
    // The example town draws for every person on every day of every simulation: far more than this.
    EXPECT_GT(std::stoull(count), 10'000'000u);
    // The same inputs take the same steps; "=" gives the file as well.
    const ProgramRun again = run_command({program_path(variant), "--steps=" + steps.string()}, told.path());
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(read_file(steps), count);
  }
}

TEST(Steps, AFileThatCannotBeWrittenIsRefusedBeforeTheRun) {
  ScratchDir work;
  install_inputs(example_inputs(), work.path());
  write_file(work / "summary.out", "earlier");
  const ProgramRun run = run_command({ORVANE_BAS_PATH, "--steps", "no-such-dir/steps.txt"}, work.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "orvane_bas: no-such-dir/steps.txt: cannot write the step count: No such file or directory\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(read_file(work / "summary.out"), "earlier");
  EXPECT_EQ(files_in(work.path()).size(), 1u);
}

// 160 simulations of the example town take about 2.3 billion steps: past the 2^31 after which the
// generator's draws repeat. Some seconds, so only where ORVANE_HEAVY_TESTS is set.
TEST(StepsHeavy, ARunPastTheGeneratorPeriodIsWarnedAbout) {
  if (std::getenv("ORVANE_HEAVY_TESTS") == nullptr) GTEST_SKIP() << "set ORVANE_HEAVY_TESTS=1 to run";
  ScratchDir work;
  install_inputs(example_inputs(), work.path());
  write_file(work / "Orvane" / "baseline.txt",
             read_file(example_inputs() / "baseline.txt") + "#simulations\n160\n");
  const ProgramRun run = run_command({ORVANE_BAS_PATH, "--steps", "steps.txt"}, work.path());
  ASSERT_EQ(run.status, 0) << run.err;
  const unsigned long long steps = std::stoull(read_file(work / "steps.txt"));
  EXPECT_GT(steps, 1ull << 31);
  EXPECT_EQ(run.err, "orvane_bas: warning: this run took " + std::to_string(steps) +
                         " generator steps, more than the generator's period of 2^31 = 2147483648: its later "
                         "draws repeat earlier ones, so its simulations are not independent\n");
}

}  // namespace
}  // namespace orvane::testing
