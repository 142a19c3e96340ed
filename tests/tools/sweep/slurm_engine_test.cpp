// The Slurm engine against the one-node cluster of the CTest fixture: the same plan gives the same results
// as the local pool, a failed task is reported like a failed local run. Skipped without a cluster.

#include <gtest/gtest.h>

#include <cstdlib>

#include "sweep_test_support.hpp"

namespace orvane::sweep::testing {
namespace {

class SlurmEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string state = read_file(ORVANE_SLURM_STATE);
    if (state.rfind("up ", 0) != 0) {
      GTEST_SKIP() << "no Slurm cluster (" << (state.empty() ? "the slurm fixture did not run" : state)
                   << ")";
    }
    std::string conf = state.substr(3);
    while (!conf.empty() && conf.back() == '\n') conf.pop_back();
    setenv("SLURM_CONF", conf.c_str(), 1);
  }
};

TEST_F(SlurmEngine, GivesTheSameResultsAsTheLocalPool) {
  ScratchDir dir;
  const fs::path base = make_base(dir.path());
  const std::vector<std::string> plan = {
      "--base",       base, "--program", "both",
      "--replicates", "2",  "--vary",    "illness-incidence-to-close-schools=0.001,2"};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = plan;
    args.insert(args.end(), extra.begin(), extra.end());
    return sweep(args, dir.path());
  };
  const SweepCall slurm = with({"--out", dir / "slurm", "--engine", "slurm", "-j", "2"});
  ASSERT_EQ(slurm.status, 0) << slurm.err;
  EXPECT_NE(slurm.err.find("submitted job array"), std::string::npos);
  const SweepCall local = with({"--out", dir / "local"});
  ASSERT_EQ(local.status, 0) << local.err;
  const auto slurm_results = files_in(dir / "slurm" / "results");
  EXPECT_EQ(slurm_results, files_in(dir / "local" / "results"));
  EXPECT_TRUE(slurm_results.count("scenarios.tsv"));

  // Gathering again submits nothing: every run is complete.
  const SweepCall again = with({"--out", dir / "slurm", "--engine", "slurm"});
  EXPECT_EQ(again.status, 0);
  EXPECT_NE(again.err.find("8 of 8 runs already complete"), std::string::npos) << again.err;
  EXPECT_EQ(again.err.find("submitted"), std::string::npos);
}

TEST_F(SlurmEngine, AFailedTaskIsReportedAndEmitOnlySubmitsNothing) {
  ScratchDir dir;
  const fs::path base = make_base(dir.path());
  const SweepCall s = sweep({"--base", base, "--out", dir / "out", "--engine", "slurm", "--no-charts",
                             "--vary", "initial-infectives=1,100000"},
                            dir.path());
  EXPECT_EQ(s.status, 1);
  EXPECT_NE(s.err.find("  100000: exit status 1: orvane_itv: "), std::string::npos) << s.err;

  const SweepCall emitted = sweep({"--base", base, "--out", dir / "emit", "--engine", "slurm", "--emit-only",
                                   "-j", "3", "--vary", "seed=1,2,3,4"},
                                  dir.path());
  ASSERT_EQ(emitted.status, 0) << emitted.err;
  const std::string script = read_file(dir / "emit" / "slurm" / "sweep.sbatch");
  EXPECT_NE(script.find("#SBATCH --array=1-4%3\n"), std::string::npos) << script;
  EXPECT_FALSE(fs::exists(dir / "emit" / "runs" / "1" / "exit-status"));
}

}  // namespace
}  // namespace orvane::sweep::testing
