// Peak memory follows what the input holds, never a count it claims: a household count the records
// cannot fill, a keyword file full of warnings and a very long run each stay small.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/test_support.hpp"

namespace orvane::testing {
namespace {

namespace fs = std::filesystem;

/// The first `n` person records of the example town under the household count `households`.
std::string example_records(int n, const std::string& households) {
  const std::string text = read_file(example_inputs() / "pop.dat");
  std::size_t at = text.find('\n') + 1;
  for (int k = 0; k < n; ++k) at = text.find('\n', at) + 1;
  return households + "\n" + text.substr(text.find('\n') + 1, at - text.find('\n') - 1);
}

void expect_peak_below(const ProgramRun& run, long mib) {
  if (kSanitized) return;
  EXPECT_LT(run.peak_kib, mib * 1024) << "peak " << run.peak_kib / 1024 << " MiB";
}

long lines_of(const std::string& text) {
  return static_cast<long>(std::count(text.begin(), text.end(), '\n'));
}

TEST(PeakMemory, AHugeHouseholdCountOverTenRecordsIsRefusedSmall) {
  ScratchDir work;
  install_inputs(example_inputs(), work.path());
  write_file(work / "Orvane" / "pop.dat", example_records(10, "2000000000"));
  const ProgramRun run = run_command({ORVANE_BAS_PATH}, work.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind("orvane_bas: Orvane/pop.dat: line 1: 2000000000 households for only 10 persons", 0),
            0u)
      << run.err;
  EXPECT_EQ(lines_of(run.err), 1);
  expect_peak_below(run, 50);
}

TEST(PeakMemory, AMillionWarningsPrintAFewLinesAndStaySmall) {
  ScratchDir work;
  install_inputs(example_inputs(), work.path());
  std::string junk;
  for (int i = 0; i < 1'000'000; ++i) junk += "#no-such-keyword\n1\n";
  write_file(work / "Orvane" / "baseline.txt", junk + small_parameter_file() + "#initial-infectives\n1\n");
  write_file(work / "Orvane" / "pop.dat", example_records(100, "4100"));
  const ProgramRun run = run_command({ORVANE_BAS_PATH}, work.path());
  EXPECT_EQ(run.status, 0) << run.err.substr(0, 2000);
  EXPECT_EQ(lines_of(run.err), 6) << run.err.substr(0, 2000);
  EXPECT_NE(run.err.find("999995 more warnings"), std::string::npos) << run.err.substr(0, 2000);
  expect_peak_below(run, 50);
}

TEST(PeakMemory, FiftyThousandSimulationsTakeNoMoreThanAFew) {
  ScratchDir work;
  install_inputs(example_inputs(), work.path());
  write_file(work / "Orvane" / "baseline.txt",
             read_file(example_inputs() / "baseline.txt") + "\n#simulations\n50000\n");
  // Stopped after a moment: what a run takes up front is what matters here.
  const ProgramRun run = run_command({ORVANE_BAS_PATH}, work.path(), 3000);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(files_in(work.path()).empty());
  expect_peak_below(run, 100);
}

}  // namespace
}  // namespace orvane::testing
