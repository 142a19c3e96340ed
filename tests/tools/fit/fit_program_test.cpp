// orvane_fit as a user calls it: recovery of a known transmissibility factor, the same results whatever
// -j and on a resume, refusals, and a posterior plan that orvane_sweep takes.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>

#include "config/keyword_reader.hpp"
#include "config/keyword_table.hpp"
#include "config/text_stream.hpp"
#include "tool_test_support.hpp"

namespace orvane::fit {
namespace {

namespace fs = std::filesystem;
using tools::testing::lines_of;
using tools::testing::read_file;
using tools::testing::write_file;

/// The factor on every trans-prob keyword at which the observations were made.
constexpr double kTrueFactor = 1.3;

struct Call {
  int status = -1;
  std::string err;
};

/// Runs `command` (test paths only, no user text) with standard error kept.
Call run(const std::string& command, const fs::path& scratch) {
  const fs::path err = scratch / "call.err";
  const int raw = std::system((command + " >/dev/null 2>'" + err.string() + "'").c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(err)};
}

/// A town of 300 households with the example's keyword files, and weekly infections made by orvane_bas
/// at the true factor: shared by every test of the suite.
class FitProgram : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new fs::path(fs::temp_directory_path() / ("orvane_fit_program_" + std::to_string(getpid())));
    fs::remove_all(*dir_);
    fs::create_directories(base());
    for (const char* name : {"baseline.txt", "intervention.txt"})
      fs::copy_file(fs::path(ORVANE_EXAMPLE_BASE) / name, base() / name);
    ASSERT_EQ(run(std::string("'") + ORVANE_TOWN_PROGRAM + "' --households 300 --output '" +
                      (base() / "pop.dat").string() + "'",
                  *dir_)
                  .status,
              0);
    std::ostringstream factor;
    factor << kTrueFactor;
    const Call made = run(std::string("'") + ORVANE_FIT_TARGET_PROGRAM + "' --base '" + base().string() +
                              "' --set 'trans-prob-*=" + factor.str() +
                              "' --columns infections --period week --seed 2718 --work '" +
                              (*dir_ / "target-work").string() + "' --output '" + target().string() + "'",
                          *dir_);
    ASSERT_EQ(made.status, 0) << made.err;
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete dir_;
  }
  static fs::path base() { return *dir_ / "base"; }
  static fs::path target() { return *dir_ / "target.tsv"; }

  /// orvane_fit on the shared base and target with `options` added.
  /// orvane_fit on the fixture's base and target (another target where `options` names one).
  static Call fit(const fs::path& out, const std::string& options) {
    const std::string target_option =
        options.find("--target") == std::string::npos ? "--target '" + target().string() + "' " : "";
    return run(std::string("'") + ORVANE_FIT_PROGRAM + "' --base '" + base().string() + "' " + target_option +
                   "--out '" + out.string() + "' --programs '" + ORVANE_PROGRAMS_DIR + "' --no-charts " +
                   options,
               *dir_);
  }

  /// parameter -> {median, lo95, hi95, mean} from estimates.tsv.
  static std::map<std::string, std::vector<double>> estimates(const fs::path& out) {
    std::map<std::string, std::vector<double>> e;
    const auto lines = lines_of(read_file(out / "results" / "estimates.tsv"));
    EXPECT_EQ(lines.at(0), "parameter\tmedian\tlo95\thi95\tmean");
    for (std::size_t i = 1; i < lines.size(); ++i) {
      std::istringstream row(lines[i]);
      std::string name;
      std::getline(row, name, '\t');
      double v;
      while (row >> v) e[name].push_back(v);
    }
    return e;
  }

  static fs::path* dir_;
};

fs::path* FitProgram::dir_ = nullptr;

TEST_F(FitProgram, RecoversTheTransmissibilityFactor) {
  const fs::path out = *dir_ / "recovery";
  const Call c = fit(out, "--fit 'trans-prob-*=0.5:2' --particles 60 --generations 3 --seed 11 -j2");
  ASSERT_EQ(c.status, 0) << c.err;
  const auto e = estimates(out);
  ASSERT_EQ(e.count("trans-prob-*"), 1u);
  const std::vector<double>& f = e.at("trans-prob-*");
  EXPECT_LE(f[1], kTrueFactor);
  EXPECT_GE(f[2], kTrueFactor);
  // The prior is 1.5 wide; a single epidemic in 750 persons pins the factor to within about 0.8.
  EXPECT_LT(f[2] - f[1], 0.8);
  const auto generations = lines_of(read_file(out / "results" / "generations.tsv"));
  ASSERT_EQ(generations.size(), 4u);
  EXPECT_EQ(generations[0], "generation\ttolerance\tproposals\tsimulated\tacceptance_rate\tess");
  EXPECT_EQ(generations[1].rfind("1\tinf\t60\t60\t1\t60", 0), 0u);

  // The fitted files hold the median factor on every trans-prob value, and nothing else changed.
  Parameters base_read, fitted_read;
  read_keyword_file(text_mode(read_file(base() / "baseline.txt")), baseline_keyword_table(), base_read);
  read_keyword_file(text_mode(read_file(out / "results" / "fitted" / "baseline.txt")),
                    baseline_keyword_table(), fitted_read);
  // estimates.tsv prints six digits of the median that the fitted files hold in full.
  EXPECT_NEAR(fitted_read.trans_prob[2][3], base_read.trans_prob[2][3] * f[0],
              1e-5 * base_read.trans_prob[2][3]);
  EXPECT_NE(fitted_read.trans_prob[2][3], base_read.trans_prob[2][3]);
  EXPECT_EQ(fitted_read.seed, base_read.seed);
  EXPECT_EQ(fitted_read.simulations, base_read.simulations);
}

TEST_F(FitProgram, SameResultsWhateverJobsAndOnResume) {
  const std::string options =
      "--fit 'trans-prob-*=0.5:2' --fit reported=0.5:1 --particles 16 --generations 2 --seed 5";
  ASSERT_EQ(fit(*dir_ / "one", options + " -j1").status, 0);
  ASSERT_EQ(fit(*dir_ / "two", options + " -j2").status, 0);
  for (const char* file : {"estimates.tsv", "posterior.tsv", "generations.tsv", "posterior-plan.tsv",
                           "fitted/baseline.txt", "fitted/intervention.txt"}) {
    EXPECT_EQ(read_file(*dir_ / "one" / "results" / file), read_file(*dir_ / "two" / "results" / file))
        << file;
  }
  const std::string posterior = read_file(*dir_ / "two" / "results" / "posterior.tsv");
  EXPECT_EQ(lines_of(posterior).size(), 17u);
  // A second call finds every run complete and starts none.
  const Call again = fit(*dir_ / "two", options + " -j2");
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.err.find("0 runs started by this call"), std::string::npos) << again.err;
  EXPECT_EQ(read_file(*dir_ / "two" / "results" / "posterior.tsv"), posterior);
  // Another seed into the same directory is another fit: refused.
  const Call other = fit(*dir_ / "two", "--fit 'trans-prob-*=0.5:2' --particles 16 --generations 2 --seed 6");
  EXPECT_EQ(other.status, 1);
  EXPECT_NE(other.err.find("holds a fit of other options"), std::string::npos) << other.err;

  // The posterior plan is a plan orvane_sweep runs: a scenario per draw.
  const fs::path sweep = *dir_ / "sweep";
  const Call swept =
      run(std::string("'") + ORVANE_SWEEP_PROGRAM + "' --base '" + base().string() + "' --plan '" +
              (*dir_ / "two" / "results" / "posterior-plan.tsv").string() + "' --out '" + sweep.string() +
              "' --program bas --no-charts -j2 --programs '" + ORVANE_PROGRAMS_DIR + "'",
          *dir_);
  ASSERT_EQ(swept.status, 0) << swept.err;
  EXPECT_EQ(lines_of(read_file(sweep / "results" / "scenarios.tsv")).size(), 17u);
}

TEST_F(FitProgram, FailedRunsAreListedAndRunAgainOnlyWhenAsked) {
  // More initial infectives than the town's 750 persons: every run is refused by orvane_bas.
  const fs::path out = *dir_ / "failing";
  const std::string options = "--fit initial-infectives=5000:6000 --particles 4 --generations 1";
  const Call first = fit(out, options);
  EXPECT_EQ(first.status, 1);
  EXPECT_NE(first.err.find("4 runs of " + (out / "generations" / "g01" / "b01").string() + " failed"),
            std::string::npos)
      << first.err;
  EXPECT_NE(first.err.find("p000001: exit status 1: "), std::string::npos) << first.err;
  EXPECT_FALSE(fs::exists(out / "results"));
  const fs::path status = out / "generations" / "g01" / "b01" / "runs" / "p000001" / "exit-status";
  const auto written = fs::last_write_time(status);
  // Again: listed, not run.
  EXPECT_EQ(fit(out, options).status, 1);
  EXPECT_EQ(fs::last_write_time(status), written);
  // With --retry-failed: run again (and failing again).
  const Call retried = fit(out, options + " --retry-failed");
  EXPECT_EQ(retried.status, 1);
  EXPECT_NE(retried.err.find("generation 1, batch 1: 4 runs"), std::string::npos) << retried.err;
}

TEST_F(FitProgram, HostileNamesStayTextInTheChartScripts) {
  if (std::system("command -v gnuplot >/dev/null 2>&1") != 0) GTEST_SKIP() << "gnuplot is not on PATH";
  // A pattern whose bracket expression matches "trans-prob-1-1" and carries gnuplot's command substitution
  // and quotes: the chart titles must show it, never run it.
  const fs::path out = *dir_ / "hostile";
  const std::string name = "trans-prob-1-[1`touch pwned`'\"]";
  write_file(*dir_ / "fit-option", "--fit=" + name + "=0.5:2");
  const Call c =
      run(std::string("'") + ORVANE_FIT_PROGRAM + "' --base '" + base().string() + "' --target '" +
              target().string() + "' --out '" + out.string() + "' --programs '" + ORVANE_PROGRAMS_DIR +
              "' --particles 4 --generations 1 \"$(cat '" + (*dir_ / "fit-option").string() + "')\"",
          *dir_);
  ASSERT_EQ(c.status, 0) << c.err;
  EXPECT_FALSE(fs::exists(out / "results" / "pwned"));
  EXPECT_FALSE(fs::exists(*dir_ / "pwned"));
  EXPECT_NE(read_file(out / "results" / "marginal-1.svg").find("touch pwned"), std::string::npos);
  EXPECT_EQ(lines_of(read_file(out / "results" / "estimates.tsv")).at(1).rfind(name + "\t", 0), 0u);
}

TEST_F(FitProgram, RefusedInputsSayWhereInOneLine) {
  write_file(*dir_ / "bad.tsv", "week\tinfections\n1\t3\n2\tmany\n");
  const struct {
    std::string options;
    std::string message;
  } cases[] = {
      {"--fit 'trans-prob-*=0.5:2' --target '" + (*dir_ / "bad.tsv").string() + "'",
       (*dir_ / "bad.tsv").string() + " line 3 column 2 (infections): \"many\" is not a count"},
      {"--fit 'trans-prob-*=2:0.5'", "LO must be below HI"},
      {"--fit 'no-such-*=1:2'", "matches no keyword"},
  };
  for (const auto& c : cases) {
    const fs::path out = *dir_ / "refused";
    const Call call = fit(out, c.options);
    EXPECT_EQ(call.status, 1) << c.options;
    EXPECT_EQ(lines_of(call.err).size(), 1u) << call.err;
    EXPECT_NE(call.err.find(c.message), std::string::npos) << call.err;
    EXPECT_FALSE(fs::exists(out / "results"));
  }
  EXPECT_EQ(fit(*dir_ / "usage", "--particles 1 --fit 'trans-prob-*=1:2'").status, 2);
}

}  // namespace
}  // namespace orvane::fit
