// A run that cannot finish (stopped by a signal, killed, out of disk space, over a file-size limit)
// leaves the reports of the earlier run byte for byte as they were, says why in one line and prints
// no end banner. Two programs in one working directory: one refuses, the other runs intact.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "support/test_support.hpp"

namespace orvane::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kNotStarted = 127;
constexpr int kKilledBySignal = -1;

/// The example town with `simulations` runs.
void install_example(const fs::path& work, int simulations) {
  install_inputs(example_inputs(), work);
  write_file(work / "Orvane" / "baseline.txt", read_file(example_inputs() / "baseline.txt") +
                                                   "\n#simulations\n" + std::to_string(simulations) + "\n");
}

/// The built program, started in `work` with its output captured; optionally under a file-size limit.
class Child {
 public:
  /// `out` replaces the captured standard output when given (as /dev/full).
  Child(Variant variant, const fs::path& work, std::optional<rlim_t> file_size_limit = std::nullopt,
        const char* out_path = nullptr) {
    const std::string program = variant == Variant::kIntervention ? ORVANE_ITV_PATH : ORVANE_BAS_PATH;
    pid_ = ::fork();
    if (pid_ == 0) {
      const int out = out_path != nullptr
                          ? ::open(out_path, O_WRONLY)
                          : ::open((capture_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err = ::open((capture_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::chdir(work.c_str()) != 0)
        ::_exit(kNotStarted);
      if (file_size_limit) {
        const rlimit limit{*file_size_limit, *file_size_limit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(kNotStarted);
      }
      ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      ::_exit(kNotStarted);
    }
  }
  ~Child() {
    if (status_ == kRunning) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  /// Waits until standard output holds a progress line of simulation 1.
  bool wait_for_progress(std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (out().find("\n1\t") != std::string::npos) return true;
      if (::waitpid(pid_, &raw_, WNOHANG) == pid_) {
        status_ = decode();
        return false;
      }
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
  void signal(int s) { ::kill(pid_, s); }
  /// The exit status, kKilledBySignal, or -2 when it did not end in time (then it is killed).
  int wait(std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (status_ == kRunning) {
      if (::waitpid(pid_, &raw_, WNOHANG) == pid_) {
        status_ = decode();
      } else if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        status_ = -2;
      } else {
        std::this_thread::sleep_for(10ms);
      }
    }
    return status_;
  }
  std::string out() const { return read_file(capture_ / "out"); }
  std::string err() const { return read_file(capture_ / "err"); }

 private:
  static constexpr int kRunning = -100;
  int decode() const { return WIFEXITED(raw_) ? WEXITSTATUS(raw_) : kKilledBySignal; }

  ScratchDir capture_;
  pid_t pid_ = -1;
  int raw_ = 0;
  int status_ = kRunning;
};

/// Every entry directly in `dir` but the inputs, with its bytes.
std::map<std::string, std::string> reports_in(const fs::path& dir) {
  return files_in(dir);
}

/// A tmpfs of `size` mounted on a fresh directory, while the object lives (root only).
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const std::string& size) {
    if (::geteuid() == 0 && ::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0)
      mounted_ = true;
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const fs::path& path() const { return dir_.path(); }

 private:
  ScratchDir dir_;
  bool mounted_ = false;
};

struct FaultCase {
  std::string name;
  int simulations;
  bool small_file_system;  ///< a 1 MB tmpfs: the inputs and the earlier reports fit, the new ones do not
  std::optional<rlim_t> size_limit;  ///< RLIMIT_FSIZE of the program
  int signal;                        ///< sent after the first progress line, or 0
  int status;
  std::string reason;              ///< what the last line on standard error says
  std::string warning = {};        ///< what a warning line before it says, if one is due
  const char* out_path = nullptr;  ///< standard output, if not a file to read back
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

class FaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultTest, EarlierReportsSurviveAndTheReasonIsOneLine) {
  const FaultCase& c = GetParam();
  std::optional<SmallFileSystem> small;
  std::optional<ScratchDir> scratch;
  fs::path work;
  if (c.small_file_system) {
    small.emplace("1m");
    if (!small->mounted()) GTEST_SKIP() << "no tmpfs can be mounted here (needs root)";
    work = small->path();
  } else {
    scratch.emplace();
    work = scratch->path();
  }
  install_example(work, 1);
  ASSERT_EQ(run_in_process(Variant::kBaseline, work).status, 0);
  const auto earlier = reports_in(work);
  ASSERT_EQ(earlier.size(), 17u);
  install_example(work, c.simulations);

  Child child(Variant::kBaseline, work, c.size_limit, c.out_path);
  if (c.signal != 0) {
    ASSERT_TRUE(child.wait_for_progress(60s)) << child.err();
    child.signal(c.signal);
  }
  const int status = child.wait(120s);
  ASSERT_NE(status, kNotStarted);
  EXPECT_EQ(status, c.status) << child.err();
  const std::string err = child.err();
  if (c.status == 1) {
    const std::size_t lines = static_cast<std::size_t>(std::count(err.begin(), err.end(), '\n'));
    EXPECT_EQ(lines, c.warning.empty() ? 1u : 2u) << err;
    EXPECT_NE(err.substr(err.rfind('\n', err.size() - 2) + 1).find(c.reason), std::string::npos) << err;
    if (!c.warning.empty()) {
      EXPECT_NE(err.substr(0, err.find('\n')).find(c.warning), std::string::npos) << err;
    }
  }
  EXPECT_EQ(child.out().find("The End"), std::string::npos) << "end banner after a failure";

  const auto after = reports_in(work);
  for (const auto& [name, bytes] : earlier) {
    const auto found = after.find(name);
    ASSERT_NE(found, after.end()) << name << " is gone";
    EXPECT_TRUE(found->second == bytes) << name << " changed (now " << found->second.size() << " bytes)";
  }
  if (c.signal != SIGKILL) {
    for (const auto& [name, bytes] : after) EXPECT_TRUE(earlier.count(name)) << name << " was left behind";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTest,
    ::testing::Values(FaultCase{"Terminated", 300, false, std::nullopt, SIGTERM, 1, "stopped by SIGTERM"},
                      FaultCase{"Interrupted", 300, false, std::nullopt, SIGINT, 1, "stopped by SIGINT"},
                      FaultCase{"Killed", 300, false, std::nullopt, SIGKILL, kKilledBySignal, ""},
                      FaultCase{"FullFileSystem", 10, true, std::nullopt, 0, 1, "No space left on device",
                                "warning: the reports of this run will need about"},
                      FaultCase{"FileSizeLimit", 10, false, rlim_t{256 * 1024}, 0, 1, "File too large"},
                      FaultCase{"FullStandardOutput", 10, false, std::nullopt, 0, 1,
                                "standard output: writing the progress table failed: No space left on device",
                                "", "/dev/full"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

TEST(FaultTest, NextRunRemovesWhatAKilledRunLeftBehind) {
  ScratchDir work;
  install_example(work.path(), 300);
  Child child(Variant::kIntervention, work.path());
  ASSERT_TRUE(child.wait_for_progress(60s)) << child.err();
  child.signal(SIGKILL);
  ASSERT_EQ(child.wait(30s), kKilledBySignal);
  bool partial_left = false;
  for (const auto& [name, bytes] : reports_in(work.path())) partial_left |= name.ends_with(".partial");
  ASSERT_TRUE(partial_left) << "the killed run left nothing to clean up; the test shows nothing";

  install_example(work.path(), 1);
  const ProgramRun next = run_in_process(Variant::kIntervention, work.path());
  ASSERT_EQ(next.status, 0) << next.err;
  const auto after = reports_in(work.path());
  EXPECT_EQ(after.size(), 17u);
  for (const auto& [name, bytes] : after) EXPECT_FALSE(name.ends_with(".partial")) << name;
}

TEST(ConcurrencyTest, SecondProgramInTheSameDirectoryRefusesAndTheFirstRunsIntact) {
  ScratchDir work, alone;
  install_example(work.path(), 20);
  install_example(alone.path(), 20);
  Child first(Variant::kBaseline, work.path());
  ASSERT_TRUE(first.wait_for_progress(60s)) << first.err();

  const ProgramRun second = run_executable(Variant::kIntervention, work.path());
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(second.err.find('\n'), second.err.size() - 1) << second.err;
  EXPECT_NE(second.err.find(fs::canonical(work.path()).string()), std::string::npos) << second.err;
  EXPECT_NE(second.err.find("another run"), std::string::npos) << second.err;

  ASSERT_EQ(first.wait(120s), 0) << first.err();
  ASSERT_EQ(run_executable(Variant::kBaseline, alone.path()).status, 0);
  const auto shared = reports_in(work.path());
  EXPECT_EQ(shared.size(), 17u);
  EXPECT_TRUE(shared == reports_in(alone.path())) << "the run beside a refused one differs from a run alone";
}

// ---------------------------------------------------------------------------------------------
// A run killed at any of its renames: the next run first completes the set the journal records, so
// the directory holds the earlier set whole or the new one whole, never a mix.

/// Inputs of a small town whose runs differ by their number of simulations.
void install_small(const fs::path& work, int simulations) {
  const fs::path town = test_data_dir() / "e2e" / "goldens" / "edge_multi_sim" / "Orvane";
  install_inputs(town, work);
  write_file(work / "Orvane" / "baseline.txt",
             read_file(town / "baseline.txt") + "\n#simulations\n" + std::to_string(simulations) + "\n");
}

/// The built program under strace, killed at its `n`-th rename. Returns strace's exit status.
int run_killed_at_rename(const fs::path& work, int n) {
  const std::string renames = "rename,renameat,renameat2";
  const std::string command = "cd '" + work.string() + "' && strace -f -o /dev/null -e trace=" + renames +
                              " -e inject=" + renames + ":signal=SIGKILL:when=" + std::to_string(n) + " '" +
                              ORVANE_BAS_PATH + "' > /dev/null 2>&1";
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(ReportJournal, AKillAtAnyRenameLeavesOneWholeSetAfterTheNextRun) {
  if (std::system("strace -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  ScratchDir old_run, new_run;
  install_small(old_run.path(), 1);
  install_small(new_run.path(), 2);
  ASSERT_EQ(run_executable(Variant::kBaseline, old_run.path()).status, 0);
  ASSERT_EQ(run_executable(Variant::kBaseline, new_run.path()).status, 0);
  const auto old_set = reports_in(old_run.path());
  const auto new_set = reports_in(new_run.path());
  ASSERT_EQ(old_set.size(), 17u);
  ASSERT_FALSE(old_set == new_set);

  // The journal is renamed into place first, then the seventeen reports: eighteen renames.
  for (int n = 1; n <= 18; ++n) {
    SCOPED_TRACE("killed at rename " + std::to_string(n));
    ScratchDir work;
    install_small(work.path(), 1);
    ASSERT_EQ(run_executable(Variant::kBaseline, work.path()).status, 0);
    install_small(work.path(), 2);
    ASSERT_NE(run_killed_at_rename(work.path(), n), 0) << "not killed";
    EXPECT_EQ(report_set_unfinished(work.path().string()), n > 1);

    // A run refused for its input still completes the set first.
    write_file(work / "Orvane" / "baseline.txt", "#simulations\n0\n");
    const ProgramRun next = run_executable(Variant::kBaseline, work.path());
    EXPECT_EQ(next.status, 1) << next.err;
    EXPECT_FALSE(report_set_unfinished(work.path().string()));
    const auto after = reports_in(work.path());
    EXPECT_TRUE(after == (n > 1 ? new_set : old_set)) << after.size() << " files, a mixed or lost set";
  }
}

}  // namespace
}  // namespace orvane::testing
