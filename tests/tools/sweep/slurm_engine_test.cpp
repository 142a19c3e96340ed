// The Slurm engine against the one-node cluster of the CTest fixture (its MaxArraySize is 5): the same
// plan gives the same results as the local pool, however the runs are split into arrays and packed into
// tasks; a failed task is recorded FAILED by Slurm and gathered with its reason, after --emit-only too; a
// call while the sweep's job is queued submits nothing again; a stopped sweep leaves nothing running.
// Skipped, with the reason, without a cluster.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "child_process.hpp"
#include "sweep_test_support.hpp"

namespace orvane::sweep::testing {
namespace {

using tools::run_program;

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
    cluster_ = fs::path(conf).parent_path();
  }

  /// Job ids in the queue, one per line ("12_3" for array tasks).
  static std::string queue() { return run_program({"squeue", "--noheader", "--format=%i %T"}).output; }

  /// Waits until the queue is empty, up to a minute.
  static bool wait_for_empty_queue() {
    for (int i = 0; i < 600; ++i) {
      const auto r = run_program({"squeue", "--noheader", "--format=%i"});
      if (r.ok() && r.output.empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  fs::path cluster_;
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
  // Eight runs: two arrays of four tasks under MaxArraySize 5, or three tasks of up to three runs.
  const SweepCall slurm = with({"--out", dir / "slurm", "--engine", "slurm", "-j", "2"});
  ASSERT_EQ(slurm.status, 0) << slurm.err;
  EXPECT_NE(slurm.err.find("submitted job array"), std::string::npos) << slurm.err;
  EXPECT_NE(slurm.err.find("(8 tasks for 8 runs)"), std::string::npos) << slurm.err;
  EXPECT_NE(read_file(dir / "slurm" / "slurm" / "sweep-2.sbatch").find("#SBATCH --array=1-4%2\n"),
            std::string::npos);
  EXPECT_EQ(lines_of(read_file(dir / "slurm" / "slurm" / "jobs.tsv")).size(), 2u);
  const SweepCall packed = with({"--out", dir / "packed", "--engine", "slurm", "--runs-per-task", "3"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  EXPECT_NE(packed.err.find("(3 tasks for 8 runs)"), std::string::npos) << packed.err;
  const SweepCall local = with({"--out", dir / "local"});
  ASSERT_EQ(local.status, 0) << local.err;
  // provenance.txt differs as the command lines do; everything else is the same byte for byte.
  const auto results_of = [&](const char* out) { return results_but_provenance(dir / out); };
  const auto slurm_results = results_of("slurm");
  EXPECT_EQ(slurm_results, results_of("local"));
  EXPECT_EQ(results_of("packed"), results_of("local"));
  EXPECT_TRUE(slurm_results.count("scenarios.tsv"));

  // Gathering again submits nothing: every run is complete.
  const SweepCall again = with({"--out", dir / "slurm", "--engine", "slurm"});
  EXPECT_EQ(again.status, 0);
  EXPECT_NE(again.err.find("8 of 8 runs already complete"), std::string::npos) << again.err;
  EXPECT_EQ(again.err.find("submitted"), std::string::npos);
}

TEST_F(SlurmEngine, AFailedTaskIsRecordedFailedAndGatheredAfterEmitOnly) {
  ScratchDir dir;
  const fs::path base = make_base(dir.path());
  const std::vector<std::string> args = {
      "--base", base,          "--out",       dir / "out", "--engine",
      "slurm",  "--emit-only", "--no-charts", "--vary",    "initial-infectives=1,100000"};
  const SweepCall emitted = sweep(args, dir.path());
  ASSERT_EQ(emitted.status, 0) << emitted.err;
  EXPECT_NE(emitted.err.find("submit it with sbatch"), std::string::npos) << emitted.err;
  EXPECT_FALSE(fs::exists(dir / "out" / "runs" / "1" / "exit-status"));
  const auto submitted =
      run_program({"sbatch", "--parsable", (dir / "out" / "slurm" / "sweep.sbatch").string()});
  ASSERT_TRUE(submitted.ok()) << submitted.output;
  const std::string job = tools::last_line(submitted.output);
  ASSERT_TRUE(wait_for_empty_queue());

  // Slurm itself records the failed task as FAILED, with the program's exit code.
  const std::string completions = read_file(cluster_ / "log" / "jobcomp.txt");
  EXPECT_NE(completions.find("JobState=FAILED Partition"), std::string::npos);
  bool failed_task = false;
  for (const std::string& line : lines_of(completions)) {
    if (line.find("ArrayJobId=" + job + " ArrayTaskId=2 ") != std::string::npos)
      failed_task =
          line.find("JobState=FAILED") != std::string::npos && line.find("ExitCode=1:0") != std::string::npos;
  }
  EXPECT_TRUE(failed_task) << completions;

  // The same command again gathers: the finished run is in the results, the failed one is listed with its
  // reason and keeps its standard error, however often it is asked.
  for (int call = 0; call < 2; ++call) {
    const SweepCall gathered = sweep(args, dir.path());
    EXPECT_EQ(gathered.status, 1) << gathered.err;
    EXPECT_NE(gathered.err.find("  100000: exit status 1: orvane_itv: "), std::string::npos) << gathered.err;
    EXPECT_EQ(gathered.err.find("submit it"), std::string::npos) << gathered.err;
    EXPECT_NE(read_file(dir / "out" / "runs" / "100000" / "stderr.txt").find("orvane_itv: "),
              std::string::npos);
    EXPECT_EQ(read_file(dir / "out" / "runs" / "100000" / "exit-status"), "1\n");
    EXPECT_EQ(lines_of(read_file(dir / "out" / "results" / "simulations.tsv")).size(),
              5u);  // header, 4 simulations
  }
  const SweepCall retried = sweep({"--base", base, "--out", dir / "out", "--engine", "slurm", "--no-charts",
                                   "--vary", "initial-infectives=1,100000", "--retry-failed"},
                                  dir.path());
  EXPECT_EQ(retried.status, 1);
  EXPECT_NE(retried.err.find("(1 tasks for 1 runs)"), std::string::npos) << retried.err;
}

TEST_F(SlurmEngine, ACallWhileTheJobIsQueuedSubmitsNothingAgain) {
  ScratchDir dir;
  const fs::path base = make_base(dir.path());
  const std::vector<std::string> plan = {"--base", base,          "--out",  dir / "out", "--engine",
                                         "slurm",  "--no-charts", "--vary", "seed=1,2,3"};
  std::vector<std::string> emit = plan;
  emit.push_back("--emit-only");
  ASSERT_EQ(sweep(emit, dir.path()).status, 0);
  const auto held =
      run_program({"sbatch", "--parsable", "--hold", (dir / "out" / "slurm" / "sweep.sbatch").string()});
  ASSERT_TRUE(held.ok()) << held.output;
  const std::string job = tools::last_line(held.output);
  const std::string inputs = read_file(dir / "out" / "runs" / "2" / "Orvane" / "baseline.txt");

  const SweepCall queued = sweep(emit, dir.path());
  EXPECT_EQ(queued.status, 75) << queued.err;
  EXPECT_NE(queued.err.find("job " + job + " of this sweep is still queued or running"), std::string::npos)
      << queued.err;
  EXPECT_EQ(lines_of(queued.err).size(), 1u) << queued.err;
  EXPECT_EQ(read_file(dir / "out" / "runs" / "2" / "Orvane" / "baseline.txt"), inputs);

  // Without --emit-only the call follows the queued job instead of submitting the runs again.
  const SweepCall followed = call({ORVANE_SWEEP_PROGRAM, "--programs", ORVANE_PROGRAMS_DIR, plan[0], plan[1],
                                   plan[2], plan[3], plan[4], plan[5], plan[6], plan[7], plan[8]},
                                  dir.path(), [&](pid_t) {
                                    std::this_thread::sleep_for(std::chrono::milliseconds(700));
                                    run_program({"scontrol", "release", job});
                                  });
  EXPECT_EQ(followed.status, 0) << followed.err;
  EXPECT_NE(followed.err.find("following it (nothing is submitted again)"), std::string::npos)
      << followed.err;
  EXPECT_EQ(followed.err.find("submitted job array"), std::string::npos) << followed.err;
  EXPECT_FALSE(fs::exists(dir / "out" / "slurm" / "jobs.tsv"));
  EXPECT_TRUE(fs::exists(dir / "out" / "results" / "simulations.tsv"));
}

TEST_F(SlurmEngine, AStoppedSweepCancelsItsJobAndItsRunsStayPending) {
  ScratchDir dir;
  const fs::path base = make_base(dir.path());
  const fs::path pids = dir / "pids";
  const fs::path programs = fake_programs(dir / "bin", "echo $$ >>" + pids.string() + "\nsleep 60\n");
  const std::vector<std::string> args = {"--base",   base,    "--out",  dir / "out",
                                         "--engine", "slurm", "--vary", "seed=1,2"};
  const SweepCall s = sweep_with(programs, args, dir.path(), [&](pid_t sweep) {
    for (int i = 0; i < 300 && lines_of(read_file(pids)).size() < 2; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(sweep, SIGHUP);
  });
  EXPECT_EQ(s.status, 130) << s.err;
  EXPECT_TRUE(wait_for_empty_queue()) << queue();
  for (const std::string& line : lines_of(read_file(pids))) {
    bool alive = true;
    for (int i = 0; i < 100 && alive; ++i) {
      alive = process_alive(std::stoi(line));
      if (alive) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_FALSE(alive) << line;
  }
  for (const char* run : {"1", "2"}) {
    EXPECT_FALSE(fs::exists(dir / "out" / "runs" / run / "exit-status")) << run;
    EXPECT_FALSE(fs::exists(dir / "out" / "runs" / run / "slurm-task")) << run;
  }
}

}  // namespace
}  // namespace orvane::sweep::testing
