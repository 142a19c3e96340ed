// orvane_fit on the one-node Slurm cluster of the CTest fixture: the same results as the local pool, and the
// same again when every batch's job script is written with --emit-only and submitted by hand. Skipped, with
// the reason, without a cluster.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "child_process.hpp"
#include "tool_test_support.hpp"

namespace orvane::fit {
namespace {

namespace fs = std::filesystem;
using tools::run_program;
using tools::testing::lines_of;
using tools::testing::read_file;
using tools::testing::ScratchDir;

// Before each test the state file left by the CTest slurm fixture decides whether a cluster
// exists; on success the test runs with SLURM_CONF naming that cluster's configuration, otherwise
// it is skipped with a reason.
class FitSlurm : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string state = read_file(ORVANE_SLURM_STATE);
    // Only a state beginning with "up " counts as a running cluster; any other text is printed as
    // the reason, and an empty file is reported as the fixture not having run.
    if (state.rfind("up ", 0) != 0)
      GTEST_SKIP() << "no Slurm cluster (" << (state.empty() ? "the slurm fixture did not run" : state)
                   << ")";
    // What follows "up " is the configuration path; trailing line ends are stripped so that setenv
    // gets the bare path and not a path ending in a newline.
    std::string conf = state.substr(3);
    while (!conf.empty() && conf.back() == '\n') conf.pop_back();
    // The third argument 1 replaces any SLURM_CONF already set, so both the fit program and the
    // sbatch calls below talk to the fixture's cluster.
    setenv("SLURM_CONF", conf.c_str(), 1);
  }
};

TEST_F(FitSlurm, SameResultsAsTheLocalPoolAlsoWithEmitOnly) {
  ScratchDir dir;
  const fs::path base = dir / "base";
  fs::create_directories(base);
  // The base is the three input files of the multi-simulation golden run, copied so that each call
  // below reads the same town and keyword files.
  for (const char* name : {"pop.dat", "baseline.txt", "intervention.txt"})
    fs::copy_file(fs::path(ORVANE_GOLDENS) / "edge_multi_sim" / "Orvane" / name, base / name);
  // The observations are made once, at factor 1.2, with daily infections and hospitalizations and
  // seed 77; all three fits below are measured against this one target.
  ASSERT_TRUE(
      run_program({ORVANE_FIT_TARGET_PROGRAM, "--base", base, "--set", "trans-prob-*=1.2", "--columns",
                   "infections,hospitalizations", "--period", "day", "--seed", "77", "--work",
                   dir / "target-work", "--output", dir / "target.tsv", "--programs", ORVANE_PROGRAMS_DIR})
          .ok());
  // The three fits share every option (12 particles, 2 generations, seed 3) and differ only in
  // output directory and in `extra`, so their result files must match byte for byte.
  auto fit = [&](const std::string& out, std::vector<std::string> extra) {
    std::vector<std::string> args = {ORVANE_FIT_PROGRAM,
                                     "--base",
                                     base,
                                     "--target",
                                     dir / "target.tsv",
                                     "--out",
                                     dir / out,
                                     "--fit",
                                     "trans-prob-*=0.5:2",
                                     "--particles",
                                     "12",
                                     "--generations",
                                     "2",
                                     "--seed",
                                     "3",
                                     "--no-charts",
                                     "--programs",
                                     ORVANE_PROGRAMS_DIR};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_program(args);
  };
  ASSERT_TRUE(fit("local", {"-j2"}).ok());
  // With 12 particles and 4 runs per task, each batch is split into several Slurm tasks rather
  // than one.
  const auto slurm = fit("slurm", {"--engine", "slurm", "--runs-per-task", "4"});
  ASSERT_TRUE(slurm.ok()) << slurm.output;
  // By hand: each call writes the next batch's scripts (printed on standard output), which are submitted;
  // a call while they are queued exits with 75; the last call gathers.
  bool done = false;
  // At most 200 calls with a 300 ms pause between them, about a minute of waiting, before the
  // ASSERT after the loop gives up.
  for (int call = 0; call < 200 && !done; ++call) {
    const auto r = fit("emitted", {"--engine", "slurm", "--emit-only"});
    // Exit status 75 means the batch just submitted is still queued or running; any other status
    // besides 0 fails the test.
    ASSERT_TRUE(r.exit_code == 0 || r.exit_code == 75) << r.output;
    done = fs::exists(dir / "emitted" / "results");
    if (r.exit_code == 0 && !done) {
      for (const std::string& line : lines_of(r.output)) {
        // Only lines that are absolute paths ending in .sbatch are job scripts to submit; other
        // lines of the output are ignored.
        if (line.rfind('/', 0) == 0 && line.ends_with(".sbatch")) {
          ASSERT_TRUE(run_program({"sbatch", line}).ok());
        }
      }
    }
    if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  ASSERT_TRUE(done);
  // The local pool's files are the reference; each must be non-empty so that two missing files
  // cannot pass as equal.
  for (const char* file : {"estimates.tsv", "posterior.tsv", "generations.tsv", "posterior-plan.tsv"}) {
    const std::string local = read_file(dir / "local" / "results" / file);
    EXPECT_FALSE(local.empty());
    EXPECT_EQ(read_file(dir / "slurm" / "results" / file), local) << file;
    EXPECT_EQ(read_file(dir / "emitted" / "results" / file), local) << file;
  }
}

}  // namespace
}  // namespace orvane::fit
