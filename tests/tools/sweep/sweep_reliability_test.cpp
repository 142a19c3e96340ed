// orvane_sweep where things go wrong around it: signals, a second sweep, a full disk, odd plan files,
// no gnuplot, and hostile text in every name that reaches a script.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "sweep_test_support.hpp"

namespace orvane::sweep::testing {
namespace {

std::vector<std::string> lines(const std::string& text) {
  return tools::testing::lines_of(text);
}

/// Waits until `file` has at least `count` lines, up to ten seconds.
bool wait_for_lines(const fs::path& file, std::size_t count) {
  for (int i = 0; i < 200; ++i) {
    if (lines(read_file(file)).size() >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

std::vector<pid_t> pids_in(const fs::path& file) {
  std::vector<pid_t> pids;
  for (const std::string& line : lines(read_file(file))) pids.push_back(std::stoi(line));
  return pids;
}

// Programs behind a wrapper script, and the wrapper's own children: none outlives the sweep, whether it
// is stopped (a closed terminal, Ctrl-C) or killed outright.
TEST(SweepSignals, NoProgramOutlivesTheSweep) {
  for (const int signal : {SIGHUP, SIGINT, SIGKILL}) {
    SCOPED_TRACE(strsignal(signal));
    ScratchDir dir;
    const fs::path base = make_base(dir.path());
    const fs::path pids = dir / "pids";
    // A wrapper that leaves its program running when it is stopped itself.
    const fs::path programs = fake_programs(
        dir / "bin", "echo $$ >>" + pids.string() + "\nsleep 60 &\necho $! >>" + pids.string() + "\nwait\n");
    const SweepCall s =
        sweep_with(programs, {"--base", base, "--out", dir / "out", "-j", "2", "--vary", "seed=1,2,3"},
                   dir.path(), [&](pid_t sweep) {
                     ASSERT_TRUE(wait_for_lines(pids, 4));
                     kill(sweep, signal);
                   });
    if (signal != SIGKILL) {
      EXPECT_EQ(s.status, 130) << s.err;
      EXPECT_NE(s.err.find("interrupted"), std::string::npos) << s.err;
    }
    for (int i = 0; i < 100; ++i) {
      bool any = false;
      for (pid_t pid : pids_in(pids)) any = any || process_alive(pid);
      if (!any) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (pid_t pid : pids_in(pids)) EXPECT_FALSE(process_alive(pid)) << pid;
    // The stopped runs stay pending: a resume with the real programs runs them.
    const SweepCall resume =
        sweep({"--base", base, "--out", dir / "out", "--vary", "seed=1,2,3", "--no-charts"}, dir.path());
    EXPECT_EQ(resume.status, 0) << resume.err;
  }
}

// Two sweeps started at once into one new directory: exactly one runs, the other refuses with one line.
TEST(SweepLock, OfTwoSweepsIntoOneNewDirectoryExactlyOneRuns) {
  ScratchDir dir;
  const fs::path base = make_base(dir.path());
  const fs::path programs = fake_programs(dir / "bin", "sleep 0.3\nexit 0\n");
  for (int attempt = 0; attempt < 5; ++attempt) {
    const fs::path out = dir / ("out" + std::to_string(attempt));
    SweepCall second;
    const SweepCall first = sweep_with(
        programs, {"--base", base, "--out", out, "--vary", "seed=1,2", "--no-charts"}, dir.path(),
        [&](pid_t) {
          const fs::path scratch = dir / "second";
          fs::create_directories(scratch);
          second = sweep_with(programs, {"--base", base, "--out", out, "--vary", "seed=1,2", "--no-charts"},
                              scratch, [](pid_t) {});
        });
    std::vector<const SweepCall*> refused;
    for (const SweepCall* c : {&first, static_cast<const SweepCall*>(&second)}) {
      if (c->err.find("another orvane_sweep is working in this directory") != std::string::npos)
        refused.push_back(c);
      EXPECT_EQ(c->err.find("filesystem error"), std::string::npos) << c->err;
    }
    // The fake programs leave no reports, so the sweep that ran lists its runs as failed (status 1).
    ASSERT_EQ(refused.size(), 1u) << first.err << "\n---\n" << second.err;
    EXPECT_EQ(lines(refused[0]->err).size(), 1u) << refused[0]->err;
    EXPECT_EQ(refused[0]->status, 1);
  }
}

// A disk that fills while the runs go: the runs whose end cannot be recorded fail with the reason, the
// gather that cannot write leaves the earlier results as they were, and nothing is half written.
TEST(SweepFullDisk, FailedRunsAreListedAndTheEarlierResultsStay) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system for a full disk needs root";
  ScratchDir dir;
  const fs::path base = make_base(dir.path());
  const fs::path disk = dir / "disk";
  fs::create_directories(disk);
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=4m") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs: " << strerror(errno);
  struct Unmount {
    fs::path at;
    ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
  } unmount{disk};
  const fs::path out = disk / "out";
  const std::vector<std::string> plan = {"--base", base, "--out", out, "--vary", "seed=1,2", "--no-charts"};
  const SweepCall first = sweep(plan, dir.path());
  ASSERT_EQ(first.status, 0) << first.err;
  const auto results_before = files_in(out / "results");
  for (const char* run : {"1", "2"}) fs::remove(out / "runs" / run / "exit-status");

  // Programs that fill the disk and succeed: their ends cannot be recorded.
  const fs::path programs = fake_programs(
      dir / "bin", "head -c 8M /dev/zero >" + (disk / "filler-").string() + "$$ 2>/dev/null\nexit 0\n");
  std::vector<std::string> args = plan;
  const SweepCall full = sweep_with(programs, args, dir.path(), [](pid_t) {});
  EXPECT_EQ(full.status, 1) << full.err;
  EXPECT_EQ(full.err.find("terminate"), std::string::npos) << full.err;
  for (const char* run : {"  1: ", "  2: "})
    EXPECT_NE(full.err.find(std::string(run) + "its exit status 0 could not be recorded: "),
              std::string::npos)
        << full.err;
  EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << full.err;
  EXPECT_EQ(files_in(out / "results"), results_before);
  for (const auto& entry : fs::directory_iterator(out))
    EXPECT_EQ(entry.path().filename().string().rfind(".results", 0), std::string::npos) << entry.path();
}

// --plan names a file: a device, a pipe or a directory is refused with one line, and a byte-order mark
// that an editor put first is skipped.
TEST(SweepPlanFile, MustBeARegularFileAndMayStartWithAByteOrderMark) {
  ScratchDir dir;
  const fs::path base = make_base(dir.path());
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const fs::path& plan : {fs::path("/dev/zero"), fifo, dir.path()}) {
    SCOPED_TRACE(plan.string());
    const SweepCall s = sweep({"--base", base, "--out", dir / "out", "--plan", plan}, dir.path());
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.err, "orvane_sweep: " + plan.string() + ": not a regular file\n");
    EXPECT_FALSE(fs::exists(dir / "out"));
  }
  write_file(dir / "plan.tsv", "\xEF\xBB\xBFscenario\tseed\nfirst\t5\n");
  const SweepCall marked =
      sweep({"--base", base, "--out", dir / "out", "--plan", dir / "plan.tsv", "--no-charts"}, dir.path());
  EXPECT_EQ(marked.status, 0) << marked.err;
  EXPECT_TRUE(fs::exists(dir / "out" / "runs" / "first" / "exit-status"));
}

// Charts are optional: without gnuplot the tables and scripts are written, one line says so, status 0.
TEST(SweepCharts, WithoutGnuplotTheSweepSucceeds) {
  ScratchDir dir;
  const fs::path base = make_base(dir.path());
  const SweepCall s =
      sweep({"--base", base, "--out", dir / "out"}, dir.path(), {{"PATH", (dir / "nothing").string()}});
  EXPECT_EQ(s.status, 0) << s.err;
  EXPECT_NE(s.err.find("gnuplot not found on PATH"), std::string::npos) << s.err;
  EXPECT_TRUE(fs::exists(dir / "out" / "results" / "sweep-epidemic-curves.gp"));
  EXPECT_FALSE(fs::exists(dir / "out" / "results" / "sweep-epidemic-curves.png"));
}

/// Whether a file called "pwned" exists anywhere under `dir`: what the hostile texts try to create.
bool pwned_under(const fs::path& dir) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->path().filename() == "pwned") return true;
  }
  return false;
}

// Hostile text in every name that reaches a generated script: the output directory and the programs'
// directory (task list, job script, chart scripts), the task setup file and an sbatch option. Each is
// either written so that it stays text, or refused with one line before anything is written; the job
// script is run as a Slurm task would run it, and nothing of the text is ever executed.
TEST(SweepScripts, HostileTextStaysText) {
  struct Case {
    const char* text;
    bool scriptable;  ///< false: holds a line end, refused everywhere
    bool in_sbatch;   ///< false: sbatch cannot take it in a path, refused with the Slurm engine
  };
  const Case cases[] = {
      {"`touch pwned`", true, true},     {"$(touch pwned)", true, true},
      {"'; touch pwned; '", true, true}, {"\"; touch pwned; \"", true, false},
      {"a\ntouch pwned", false, false},  {"100% %A %s", true, true},
      {"two  spaces", true, true},       {"na\xC3\xAFve Z\xC3\xBCrich", true, true},
      {"back\\slash", true, false},      {"@pwned", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ScratchDir dir;
    const fs::path base = make_base(dir.path());
    const fs::path programs = dir / (std::string("bin ") + c.text);
    fs::create_directories(programs);
    fs::copy_file(ORVANE_BAS_PROGRAM, programs / "orvane_bas");
    fs::copy_file(ORVANE_ITV_PROGRAM, programs / "orvane_itv");
    const fs::path out = dir / (std::string("out ") + c.text);

    const SweepCall local =
        sweep_with(programs, {"--base", base, "--out", out, "--vary", "seed=1,2"}, dir.path(), [](pid_t) {});
    if (!c.scriptable) {
      EXPECT_EQ(local.status, 1);
      EXPECT_EQ(lines(local.err).size(), 1u) << local.err;
      EXPECT_FALSE(fs::exists(out));
    } else {
      EXPECT_EQ(local.status, 0) << local.err;
    }

    const fs::path setup = dir / (std::string("setup ") + c.text + ".sh");
    write_file(setup, "export FROM_SETUP=yes\n");
    const fs::path slurm_out = dir / (std::string("slurm ") + c.text);
    std::vector<std::string> args = {"--base",   base,    "--out",       slurm_out,      "--vary", "seed=1,2",
                                     "--engine", "slurm", "--emit-only", "--task-setup", setup};
    if (c.in_sbatch) args.push_back(std::string("--sbatch-option=--comment=") + c.text);
    const SweepCall emitted = sweep_with(programs, args, dir.path(), [](pid_t) {});
    if (!c.in_sbatch) {
      EXPECT_EQ(emitted.status, 1) << emitted.err;
      EXPECT_EQ(lines(emitted.err).size(), 1u) << emitted.err;
      EXPECT_FALSE(fs::exists(slurm_out));
    } else {
      ASSERT_EQ(emitted.status, 0) << emitted.err;
      for (const char* task : {"1", "2"}) {
        const SweepCall ran =
            call({"/bin/bash", (slurm_out / "slurm" / "sweep.sbatch").string()}, dir.path(), [](pid_t) {},
                 {{"SLURM_ARRAY_TASK_ID", task}, {"SLURM_ARRAY_JOB_ID", "7"}});
        EXPECT_EQ(ran.status, 0) << ran.err;
      }
      EXPECT_EQ(read_file(slurm_out / "runs" / "1" / "exit-status"), "0\n");
      EXPECT_EQ(read_file(slurm_out / "runs" / "2" / "slurm-task"), "7_2\n");
      const SweepCall gathered = sweep_with(programs,
                                            {"--base", base, "--out", slurm_out, "--vary", "seed=1,2",
                                             "--engine", "slurm", "--emit-only", "--task-setup", setup},
                                            dir.path(), [](pid_t) {});
      EXPECT_EQ(gathered.status, 0) << gathered.err;
      if (c.scriptable) {
        EXPECT_EQ(results_but_provenance(slurm_out), results_but_provenance(out));
      }
    }
    EXPECT_FALSE(pwned_under(dir.path()));
    EXPECT_FALSE(fs::exists("pwned"));
  }
}

}  // namespace
}  // namespace orvane::sweep::testing
