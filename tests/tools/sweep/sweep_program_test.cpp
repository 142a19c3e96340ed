// orvane_sweep end to end on the small golden town: exact runs, resume, refusals and failures.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>

#include <chrono>
#include <set>
#include <thread>

#include "reports/report_files.hpp"
#include "sweep_test_support.hpp"

namespace orvane::sweep::testing {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

/// Runs `program` with `work` as its working directory; returns every file it leaves there.
std::map<std::string, std::string> run_in(const fs::path& work, const char* program) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(work.c_str()) != 0 || !freopen("stdout.txt", "w", stdout)) _exit(126);
    execl(program, program, nullptr);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return files_in(work);
}

std::map<std::string, std::string> reports_of(const fs::path& run_dir) {
  auto files = files_in(run_dir);
  for (const char* bookkeeping : {"exit-status", "stderr.txt", "steps.txt"}) files.erase(bookkeeping);
  return files;
}

// Without a plan, a sweep is one run of the base files: the reference run, byte for byte.
TEST(SweepProgram, SingleRunReproducesTheReferenceRun) {
  ScratchDir dir;
  const fs::path base = make_base(dir.path());
  const SweepCall s =
      sweep({"--base", base, "--out", dir / "out", "--program", "both", "--no-charts"}, dir.path());
  ASSERT_EQ(s.status, 0) << s.err;
  for (const char* variant : {"bas", "itv"}) {
    SCOPED_TRACE(variant);
    auto produced = reports_of(dir / "out" / "runs" / (std::string("base-") + variant));
    const auto expected = files_in(kGolden / (std::string("expected-") + variant));
    EXPECT_EQ(produced, expected);
  }
}

// The keyword reader's warnings on the base files reach the user, once, naming the file and the line;
// the files the sweep writes give none, and the run goes on.
TEST(SweepProgram, WarningsOfTheBaseFilesSurface) {
  ScratchDir dir;
  const fs::path base = make_base(dir.path(), "#no-such-keyword\n5\n");
  const std::size_t line = lines_of(read_file(base / "baseline.txt")).size() - 1;
  const SweepCall s =
      sweep({"--base", base, "--out", dir / "out", "--replicates", "2", "--no-charts"}, dir.path());
  ASSERT_EQ(s.status, 0) << s.err;
  const std::string prefix =
      "orvane_sweep: warning: " + (base / "baseline.txt").string() + " line " + std::to_string(line) + ": ";
  EXPECT_EQ(s.err.rfind(prefix, 0), 0u) << s.err;
  EXPECT_NE(s.err.find("#no-such-keyword"), std::string::npos);
  EXPECT_EQ(s.err.find("warning", prefix.size()), std::string::npos) << "one warning only: " << s.err;
}

// Every run of a sweep with changed keywords and replicates equals the program run by hand on a copy of
// that run's input files; the rows' values are what the files hold.
TEST(SweepProgram, EveryRunEqualsARunByHandOnItsFiles) {
  ScratchDir dir;
  const fs::path base = make_base(dir.path());
  const SweepCall s =
      sweep({"--base", base, "--out", dir / "out", "--vary", "illness-incidence-to-close-schools=0.001,2",
             "--replicates", "2", "-j", "2", "--no-charts"},
            dir.path());
  ASSERT_EQ(s.status, 0) << s.err;
  std::set<std::string> outcomes;
  for (const char* run : {"0.001-r1", "0.001-r2", "2-r1", "2-r2"}) {
    SCOPED_TRACE(run);
    const fs::path run_dir = dir / "out" / "runs" / run;
    const fs::path work = dir / "by-hand" / run;
    fs::create_directories(work);
    fs::copy(run_dir / "Orvane", work / "Orvane", fs::copy_options::recursive);
    auto by_hand = run_in(work, ORVANE_ITV_PROGRAM);
    EXPECT_EQ(reports_of(run_dir), by_hand);
    outcomes.insert(by_hand["outcome.out"]);
  }
  EXPECT_EQ(outcomes.size(), 4u) << "replicates and scenarios must differ";
  const std::string table = read_file(dir / "out" / "results" / "simulations.tsv");
  const auto rows = lines_of(table);
  ASSERT_EQ(rows.size(), 1u + 4 * 4);  // four runs of four simulations
  EXPECT_EQ(rows[0].rfind(
                "scenario\treplicate\tsimulation\tillness-incidence-to-close-schools\tseed\tinfections", 0),
            0u);
  EXPECT_EQ(rows[1].substr(0, 15), "0.001\t1\t1\t0.001");
  EXPECT_NE(rows.back().find("\tno\t"), std::string::npos);  // threshold 2: schools never close
}

// The attack-rate chart puts the scenarios on a categorical axis in plan order (the threshold 2 stands for
// "never" and is no point on a numeric axis), labelled by the one keyword that varies, its points equal to
// the scenarios table; the epidemic curves hold one mean and band per scenario.
TEST(SweepProgram, ChartScriptsFollowThePlan) {
  ScratchDir dir;
  const fs::path base = make_base(dir.path());
  const SweepCall s = sweep({"--base", base, "--out", dir / "out", "--vary",
                             "illness-incidence-to-close-schools=2,0.001", "--no-charts"},
                            dir.path());
  ASSERT_EQ(s.status, 0) << s.err;
  const std::string chart = read_file(dir / "out" / "results" / "sweep-attack-rate.gp");
  const auto rows = lines_of(read_file(dir / "out" / "results" / "scenarios.tsv"));
  ASSERT_EQ(rows.size(), 3u);
  std::map<std::string, double> mean_percent;  // scenario -> attack_overall_mean in percent
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const std::string& row = rows[i];
    std::vector<std::string> f;
    for (std::size_t start = 0, end; start <= row.size(); start = end + 1) {
      end = row.find('\t', start);
      if (end == std::string::npos) end = row.size();
      f.push_back(row.substr(start, end - start));
    }
    mean_percent[f[0]] = 100 * std::stod(f[5]);
  }
  const auto block = chart.substr(chart.find("$itv << EOD\n"));
  const auto data = lines_of(block.substr(0, block.find("\nEOD\n")));
  ASSERT_EQ(data.size(), 4u) << block;  // the opening line, the heading, two points
  EXPECT_EQ(data[2].substr(0, 2), "1\t");
  EXPECT_EQ(data[3].substr(0, 2), "2\t");
  EXPECT_NEAR(std::stod(data[2].substr(2)), mean_percent["2"], 1e-4);
  EXPECT_NEAR(std::stod(data[3].substr(2)), mean_percent["0.001"], 1e-4);
  EXPECT_NE(chart.find("set xtics ('2' 1, '0.001' 2)"), std::string::npos) << chart;
  EXPECT_EQ(chart.find("logscale"), std::string::npos);
  const std::string curves = read_file(dir / "out" / "results" / "sweep-epidemic-curves.gp");
  EXPECT_NE(curves.find("title '2'"), std::string::npos);
  EXPECT_NE(curves.find("title '0.001'"), std::string::npos);

  // With two keywords varied the scenarios are labelled by name.
  const SweepCall two = sweep({"--base", base, "--out", dir / "two", "--vary", "theta=0.5,0.6", "--vary",
                               "phi=0.5,0.6", "--no-charts"},
                              dir.path());
  ASSERT_EQ(two.status, 0) << two.err;
  EXPECT_NE(read_file(dir / "two" / "results" / "sweep-attack-rate.gp").find("set xtics ('0.5_0.5' 1, "),
            std::string::npos);
  EXPECT_TRUE(fs::exists(dir / "two" / "results" / "sweep-epidemic-curves.gp"));
}

// A sweep stopped by Ctrl-C keeps its finished runs; the same command then runs only the others, and the
// results equal those of a sweep that was never stopped.
TEST(SweepProgram, ResumeRunsOnlyTheUnfinishedRuns) {
  ScratchDir dir;
  const fs::path base = make_base(dir.path(), "#simulations\n200\n");
  const std::vector<std::string> args = {ORVANE_SWEEP_PROGRAM,
                                         "--programs",
                                         ORVANE_PROGRAMS_DIR,
                                         "--base",
                                         base,
                                         "--out",
                                         dir / "out",
                                         "--vary",
                                         "close-schools-length=1,2,3,4",
                                         "-j",
                                         "1",
                                         "--no-charts"};
  const SweepCall stopped = call(args, dir.path(), [&](pid_t pid) {
    // Stop as soon as the first run has finished: the second has just started and takes far longer.
    for (int i = 0; i < 6000 && !fs::exists(dir / "out" / "runs" / "1" / "exit-status"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(pid, SIGINT);
  });
  ASSERT_EQ(stopped.status, 130) << stopped.err;
  EXPECT_NE(stopped.err.find("interrupted"), std::string::npos);
  const fs::path first = dir / "out" / "runs" / "1" / "outcome.out";
  ASSERT_TRUE(fs::exists(dir / "out" / "runs" / "1" / "exit-status"));
  EXPECT_FALSE(fs::exists(dir / "out" / "runs" / "2" / "exit-status"));
  const auto first_time = fs::last_write_time(first);

  const SweepCall resumed = call(args, dir.path(), [](pid_t) {});
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_NE(resumed.err.find("1 of 4 runs already complete"), std::string::npos) << resumed.err;
  EXPECT_EQ(fs::last_write_time(first), first_time) << "a finished run ran again";

  const SweepCall clean =
      sweep({"--base", base, "--out", dir / "clean", "--vary", "close-schools-length=1,2,3,4", "--no-charts"},
            dir.path());
  ASSERT_EQ(clean.status, 0) << clean.err;
  for (const char* table : {"simulations.tsv", "scenarios.tsv", "daily.tsv", "sweep-epidemic-curves.gp"}) {
    EXPECT_EQ(read_file(dir / "out" / "results" / table), read_file(dir / "clean" / "results" / table))
        << table;
  }
}

// A run whose program fails keeps its stderr, is listed with its reason, and the others still finish.
TEST(SweepProgram, AFailedRunIsReportedAndTheRestFinish) {
  ScratchDir dir;
  const fs::path base = make_base(dir.path());
  write_file(dir / "plan.tsv",
             "scenario\tsimulations\tinitial-infectives\nfine\t\t\nbroken\t\t100000\nalso-fine\t2\t\n");
  const SweepCall s =
      sweep({"--base", base, "--out", dir / "out", "--plan", dir / "plan.tsv", "--no-charts"}, dir.path());
  EXPECT_EQ(s.status, 1);
  EXPECT_NE(s.err.find("1 of 3 runs failed"), std::string::npos) << s.err;
  EXPECT_NE(s.err.find("  broken: exit status 1: orvane_itv: "), std::string::npos) << s.err;
  EXPECT_FALSE(read_file(dir / "out" / "runs" / "broken" / "stderr.txt").empty());
  const auto rows = lines_of(read_file(dir / "out" / "results" / "scenarios.tsv"));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].substr(0, 5), "fine\t");
  EXPECT_EQ(rows[2].substr(0, 10), "also-fine\t");
}

// Refused plans and directories: one line, exit status 1, and nothing written.
TEST(SweepProgram, RefusesBeforeAnythingRuns) {
  ScratchDir dir;
  const fs::path base = make_base(dir.path());
  write_file(dir / "plan.tsv", "scenario\ttheta\na\t0.5\nb\t0,5\n");
  const SweepCall bad_value =
      sweep({"--base", base, "--out", dir / "out", "--plan", dir / "plan.tsv"}, dir.path());
  EXPECT_EQ(bad_value.status, 1);
  EXPECT_EQ(bad_value.err,
            "orvane_sweep: plan.tsv line 3 (scenario b), column theta: \"0,5\" is not a number "
            "(write it like 0.05 or 2e-3)\n");
  EXPECT_FALSE(fs::exists(dir / "out"));

  const SweepCall unknown =
      sweep({"--base", base, "--out", dir / "out", "--vary", "school-closing=1,2"}, dir.path());
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.err.find("column school-closing: no such keyword"), std::string::npos) << unknown.err;

  ASSERT_EQ(
      sweep({"--base", base, "--out", dir / "out", "--vary", "seed=1,2", "--no-charts"}, dir.path()).status,
      0);
  {
    // A sweep still working in the directory holds it.
    const int held = open((dir / "out").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const SweepCall twice = sweep({"--base", base, "--out", dir / "out", "--vary", "seed=1,2"}, dir.path());
    close(held);
    EXPECT_EQ(twice.status, 1);
    EXPECT_NE(twice.err.find("another orvane_sweep is working in this directory"), std::string::npos)
        << twice.err;
  }
  const SweepCall other = sweep({"--base", base, "--out", dir / "out", "--vary", "seed=1,3"}, dir.path());
  EXPECT_EQ(other.status, 1);
  EXPECT_NE(other.err.find("holds a sweep of another plan"), std::string::npos) << other.err;
  fs::create_directories(dir / "busy");
  write_file(dir / "busy" / "notes.txt", "mine");
  const SweepCall busy = sweep({"--base", base, "--out", dir / "busy"}, dir.path());
  EXPECT_EQ(busy.status, 1);
  EXPECT_NE(busy.err.find("not empty and holds no sweep"), std::string::npos) << busy.err;

  EXPECT_EQ(sweep({"--base", base}, dir.path()).status, 2);
  EXPECT_EQ(sweep({"--base", base, "--out", dir / "x", "--replicates", "0"}, dir.path()).status, 2);
}

}  // namespace
}  // namespace orvane::sweep::testing
