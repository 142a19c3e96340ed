// Refused inputs, end to end. Whatever is wrong, a working directory that holds the seventeen
// reports of an earlier run keeps every byte of them, nothing is created, standard output stays
// empty, one line on standard error names the file (and, for the population file, the record and
// the column) and the exit status is 1.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "support/test_support.hpp"

namespace orvane::testing {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// A small valid community: 30 households, 60 persons, 2 workplaces, one high school (id 1001).

constexpr int kHouseholds = 30;
constexpr int kPersons = 60;  ///< two to a household

using Record = std::array<std::string, 9>;

std::vector<Record> valid_records() {
  std::vector<Record> records;
  for (int i = 1; i <= kPersons; ++i) {
    const int six_step = 1 + i % 6;
    const int school = six_step <= 4 ? 1001 : 0;
    const int workplace = six_step >= 5 ? 1 + i % 2 : 0;
    records.push_back({std::to_string(i), std::to_string((i + 1) / (kPersons / kHouseholds)),
                       std::to_string(six_step), std::to_string(1 + i % 9), std::to_string(school),
                       std::to_string(workplace), "0", i == 7 ? "1" : "0", i == 8 ? "1" : "0"});
  }
  return records;
}

std::string population_text(const std::vector<Record>& records,
                            const std::string& households = std::to_string(kHouseholds)) {
  std::string text = households + "\n";
  for (const Record& r : records) {
    for (int c = 0; c < 9; ++c) text += (c ? " " : "") + r[c];
    text += "\n";
  }
  return text;
}

/// The valid community with one value replaced: `column` is 1-based, as in the messages.
std::string population_with(int record, int column, const std::string& token) {
  auto records = valid_records();
  records[static_cast<std::size_t>(record - 1)][static_cast<std::size_t>(column - 1)] = token;
  return population_text(records);
}

const std::string kOverrides = "#close-schools-length\n10\n#vaccination-probability-2\n0.4\n";

void install_valid_inputs(const fs::path& work) {
  fs::create_directories(work / "Orvane");
  write_file(work / "Orvane" / "baseline.txt", small_parameter_file());
  write_file(work / "Orvane" / "intervention.txt", kOverrides);
  write_file(work / "Orvane" / "pop.dat", population_text(valid_records()));
}

/// The reports of a successful run on the valid inputs, computed once per program.
const std::map<std::string, std::string>& earlier_reports(Variant variant) {
  static std::map<Variant, std::map<std::string, std::string>> cache;
  auto& reports = cache[variant];
  if (reports.empty()) {
    ScratchDir work;
    install_valid_inputs(work.path());
    const ProgramRun run = run_in_process(variant, work.path());
    if (run.status != 0) throw std::runtime_error("the valid inputs were refused: " + run.err);
    reports = files_in(work.path());
    if (reports.size() != 17)
      throw std::runtime_error("the valid run wrote " + std::to_string(reports.size()) + " files");
  }
  return reports;
}

std::string report_name(Variant variant, ReportFile f) {
  return report_file_names(variant)[f];
}

// ---------------------------------------------------------------------------------------------
// What a directory holds: every entry below it, with the bytes of regular files. Special files
// are recorded by kind only (reading a FIFO would wait for a writer).

std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(entry.path(), dir).string();
    const fs::file_status status = entry.symlink_status();
    if (fs::is_symlink(status)) {
      entries[name] = "<symlink to " + fs::read_symlink(entry.path()).string() + ">";
    } else if (fs::is_regular_file(status)) {
      entries[name] = read_file(entry.path());
    } else if (fs::is_directory(status)) {
      entries[name] = "<directory>";
    } else {
      entries[name] = "<special file>";
    }
  }
  return entries;
}

// ---------------------------------------------------------------------------------------------
// Running the built program in its own process, with a time limit and, when this test runs as
// root (whom no permission stops), as the unprivileged user "nobody".

constexpr uid_t kNobody = 65534;
constexpr int kNotStarted = 127;

ProgramRun run_restricted(Variant variant, const fs::path& work, std::chrono::seconds limit) {
  ScratchDir capture;
  const fs::path out_path = capture / "out";
  const fs::path err_path = capture / "err";
  const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const std::string program = variant == Variant::kIntervention ? ORVANE_ITV_PATH : ORVANE_BAS_PATH;
  const pid_t child = ::fork();
  if (child == 0) {
    if (::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::chdir(work.c_str()) != 0) ::_exit(kNotStarted);
    if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(kNotStarted);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(kNotStarted);
  }
  ::close(out);
  ::close(err);
  ProgramRun run;
  int raw = 0;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (::waitpid(child, &raw, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &raw, 0);
      run.status = -2;
      run.err = "the program did not end within " + std::to_string(limit.count()) + " s";
      return run;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = read_file(out_path);
  run.err = read_file(err_path);
  return run;
}

// ---------------------------------------------------------------------------------------------
// The table.

enum class Runner {
  kInProcess,   ///< run_program in this process
  kExecutable,  ///< the built program
  kRestricted,  ///< the built program, unprivileged and with a time limit
};

struct RefusalCase {
  std::string name;
  std::vector<Variant> variants;
  std::vector<Runner> runners;
  /// Spoils the inputs or the working directory, which holds valid inputs and earlier reports.
  std::function<void(const fs::path& work, Variant variant)> spoil;
  std::string file;                ///< the file the message must name
  std::vector<std::string> place;  ///< more text the message must hold
};

const std::vector<Variant> kBoth = {Variant::kBaseline, Variant::kIntervention};
const std::vector<Runner> kAnyRunner = {Runner::kInProcess, Runner::kExecutable};

void set_population(const fs::path& work, const std::string& text) {
  write_file(work / "Orvane" / "pop.dat", text);
}

/// Later occurrences of a keyword win, so appending overrides the valid value.
void append_parameters(const fs::path& work, const std::string& text) {
  write_file(work / "Orvane" / "baseline.txt", small_parameter_file(text));
}

std::function<void(const fs::path&, Variant)> population(std::string text) {
  return [text](const fs::path& work, Variant) { set_population(work, text); };
}

std::function<void(const fs::path&, Variant)> bad_value(int record, int column, std::string token) {
  return population(population_with(record, column, token));
}

std::string at(int record, int column) {
  return "record " + std::to_string(record) + ", column " + std::to_string(column);
}

std::vector<RefusalCase> refusal_cases() {
  const std::string pop = "pop.dat";
  const std::string baseline = "baseline.txt";
  std::vector<RefusalCase> cases = {
      // Missing or unreadable input files.
      {"MissingPopulation",
       kBoth,
       kAnyRunner,
       [](const fs::path& w, Variant) { fs::remove(w / "Orvane" / "pop.dat"); },
       pop,
       {"does not exist"}},
      {"MissingParameters",
       kBoth,
       kAnyRunner,
       [](const fs::path& w, Variant) { fs::remove(w / "Orvane" / "baseline.txt"); },
       baseline,
       {}},
      {"MissingOverrides",
       {Variant::kIntervention},
       kAnyRunner,
       [](const fs::path& w, Variant) { fs::remove(w / "Orvane" / "intervention.txt"); },
       "intervention.txt",
       {}},
      {"PopulationIsADirectory",
       kBoth,
       kAnyRunner,
       [](const fs::path& w, Variant) {
         fs::remove(w / "Orvane" / "pop.dat");
         fs::create_directory(w / "Orvane" / "pop.dat");
       },
       pop,
       {"directory"}},
      {"PopulationIsAPipe",
       kBoth,
       kAnyRunner,
       [](const fs::path& w, Variant) {
         fs::remove(w / "Orvane" / "pop.dat");
         ASSERT_EQ(::mkfifo((w / "Orvane" / "pop.dat").c_str(), 0666), 0);
       },
       pop,
       {"not a regular file"}},
      {"PopulationIsAnEndlessDevice",
       kBoth,
       kAnyRunner,
       [](const fs::path& w, Variant) {
         fs::remove(w / "Orvane" / "pop.dat");
         fs::create_symlink("/dev/zero", w / "Orvane" / "pop.dat");
       },
       pop,
       {"not a regular file"}},
      {"OverridesAreADevice",
       {Variant::kIntervention},
       kAnyRunner,
       [](const fs::path& w, Variant) {
         fs::remove(w / "Orvane" / "intervention.txt");
         fs::create_symlink("/dev/null", w / "Orvane" / "intervention.txt");
       },
       "intervention.txt",
       {"not a regular file"}},
      {"UnreadableParameters",
       kBoth,
       {Runner::kRestricted},
       [](const fs::path& w, Variant) { fs::permissions(w / "Orvane" / "baseline.txt", fs::perms::none); },
       baseline,
       {}},
      // Parameters the runs cannot work with.
      {"NoSimulation",
       kBoth,
       kAnyRunner,
       [](const fs::path& w, Variant) { append_parameters(w, "#simulations\n0\n"); },
       baseline,
       {"simulations"}},
      {"NegativeSimulations",
       kBoth,
       kAnyRunner,
       [](const fs::path& w, Variant) { append_parameters(w, "#simulations\n-3\n"); },
       baseline,
       {"simulations"}},
      {"MoreInitialInfectivesThanPersons",
       kBoth,
       kAnyRunner,
       [](const fs::path& w, Variant) { append_parameters(w, "#initial-infectives\n61\n"); },
       baseline,
       {"initial-infectives", "61", "60"}},
      // Population files.
      {"EmptyPopulation", kBoth, kAnyRunner, population(""), pop, {}},
      {"NoPersonRecord", kBoth, kAnyRunner, population("30\n"), pop, {}},
      {"NegativeHouseholdCount",
       kBoth,
       kAnyRunner,
       population(population_text(valid_records(), "-30")),
       pop,
       {"-30"}},
      {"HouseholdCountNotAnInteger",
       kBoth,
       kAnyRunner,
       population(population_text(valid_records(), "3O")),
       pop,
       {"\"3O\""}},
      {"TokenNotAnInteger", kBoth, kAnyRunner, bad_value(3, 5, "1.5"), pop, {at(3, 5), "\"1.5\""}},
      {"TokenTooLarge", kBoth, kAnyRunner, bad_value(12, 7, "4294967296"), pop, {at(12, 7)}},
      {"LastRecordCutShort",
       kBoth,
       kAnyRunner,
       population(population_text(valid_records()) + "61 30 5 4\n"),
       pop,
       {"record 61 ", "4 of its 9"}},
      {"HouseholdZero", kBoth, kAnyRunner, bad_value(5, 2, "0"), pop, {at(5, 2)}},
      {"HouseholdBeyondCount", kBoth, kAnyRunner, bad_value(60, 2, "31"), pop, {at(60, 2)}},
      {"AgeClassOutsideSixSteps", kBoth, kAnyRunner, bad_value(9, 3, "7"), pop, {at(9, 3)}},
      {"AgeGroupZero", kBoth, kAnyRunner, bad_value(1, 4, "0"), pop, {at(1, 4)}},
      {"AgeGroupTen", kBoth, kAnyRunner, bad_value(2, 4, "10"), pop, {at(2, 4)}},
      {"NegativeSchool", kBoth, kAnyRunner, bad_value(4, 5, "-1001"), pop, {at(4, 5)}},
      {"SchoolRecordZero", kBoth, kAnyRunner, bad_value(4, 5, "1000"), pop, {at(4, 5)}},
      {"SchoolBeyondLevelCount", kBoth, kAnyRunner, bad_value(4, 5, "1002"), pop, {at(4, 5)}},
      {"DaycareInATownWithout", kBoth, kAnyRunner, bad_value(4, 5, "3"), pop, {at(4, 5)}},
      {"WorkplaceBeyondCount", kBoth, kAnyRunner, bad_value(6, 6, "3"), pop, {at(6, 6)}},
      {"NegativeWorkplace", kBoth, kAnyRunner, bad_value(6, 6, "-1"), pop, {at(6, 6)}},
      // Report files that cannot be written.
      {"ReportNameTakenByADirectory",
       kBoth,
       kAnyRunner,
       [](const fs::path& w, Variant v) {
         const fs::path taken = w / report_name(v, kDayAgHosp);
         fs::remove(taken);
         fs::create_directory(taken);
       },
       "dayaghosp.out",
       {"directory"}},
      {"ReportsReadOnlyInReadOnlyDirectory",
       kBoth,
       {Runner::kRestricted},
       [](const fs::path& w, Variant v) {
         for (const std::string& name : report_file_names(v))
           fs::permissions(w / name, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         fs::permissions(w, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
       },
       "summary.out",
       {}},
      {"ReportMissingInReadOnlyDirectory",
       kBoth,
       {Runner::kRestricted},
       [](const fs::path& w, Variant v) {
         fs::remove(w / report_name(v, kWeekReport));
         fs::permissions(w, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
       },
       "weekreport.out",
       {}},
      // A link to a place that does not exist: following it cannot create the file.
      {"ReportIsADanglingLink",
       kBoth,
       kAnyRunner,
       [](const fs::path& w, Variant v) {
         fs::remove(w / report_name(v, kWeekAgDead));
         fs::create_symlink("no-such-folder/weekagdead.out", w / report_name(v, kWeekAgDead));
       },
       "weekagdead.out",
       {}},
      // Two report names of one file: each would end holding the other's report.
      {"TwoReportNamesAreOneFile",
       kBoth,
       kAnyRunner,
       [](const fs::path& w, Variant v) {
         fs::remove(w / report_name(v, kSummary));
         fs::create_symlink(report_name(v, kSimData), w / report_name(v, kSummary));
       },
       "simdata.out",
       {"summary.out", "same file"}},
      // A pipe nobody reads from: opening it for writing must not wait for a reader.
      {"ReportIsAPipeWithoutReader",
       kBoth,
       {Runner::kRestricted},
       [](const fs::path& w, Variant v) {
         fs::remove(w / report_name(v, kOutcome));
         ASSERT_EQ(::mkfifo((w / report_name(v, kOutcome)).c_str(), 0666), 0);
         fs::permissions(w / report_name(v, kOutcome), fs::perms::all);
       },
       "outcome.out",
       {}},
  };
  return cases;
}

struct Instance {
  RefusalCase refusal;
  Variant variant;
  Runner runner;
};

std::vector<Instance> instances() {
  std::vector<Instance> all;
  for (const RefusalCase& c : refusal_cases())
    for (Variant v : c.variants)
      for (Runner r : c.runners) all.push_back({c, v, r});
  return all;
}

void PrintTo(const Instance& i, std::ostream* os) {
  *os << i.refusal.name;
}

std::string instance_name(const ::testing::TestParamInfo<Instance>& info) {
  const Instance& i = info.param;
  static const char* const kRunners[] = {"InProcess", "Executable", "Restricted"};
  return i.refusal.name + (i.variant == Variant::kBaseline ? "_bas_" : "_itv_") +
         kRunners[static_cast<int>(i.runner)];
}

class RefusalTest : public ::testing::TestWithParam<Instance> {};

TEST_P(RefusalTest, LeavesEarlierReportsAndSaysWhereInOneLine) {
  const Instance& instance = GetParam();
  const Variant variant = instance.variant;
  ScratchDir work;
  install_valid_inputs(work.path());
  // Open to the unprivileged user of the restricted runs.
  fs::permissions(work.path(), fs::perms::all);
  const auto rw = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
  for (const auto& [name, bytes] : earlier_reports(variant)) {
    write_file(work / name, bytes);
    fs::permissions(work / name, rw);
  }
  instance.refusal.spoil(work.path(), variant);
  if (HasFatalFailure()) return;
  const auto before = snapshot(work.path());

  ProgramRun run;
  switch (instance.runner) {
    case Runner::kInProcess:
      run = run_in_process(variant, work.path());
      break;
    case Runner::kExecutable:
      run = run_executable(variant, work.path());
      break;
    case Runner::kRestricted:
      run = run_restricted(variant, work.path(), std::chrono::seconds(10));
      break;
  }
  if (run.status == kNotStarted && instance.runner == Runner::kRestricted)
    GTEST_SKIP() << "the program could not be started as an unprivileged user";

  fs::permissions(work.path(), fs::perms::owner_all, fs::perm_options::add);
  ASSERT_NE(run.status, -2) << run.err;
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.out, "");
  ASSERT_FALSE(run.err.empty());
  ASSERT_EQ(run.err.back(), '\n') << run.err;
  // Warnings about the keyword files may come first, so that the refusal follows its cause.
  const std::size_t last_start = run.err.rfind('\n', run.err.size() - 2) + 1;
  const std::string refusal = run.err.substr(last_start);
  for (std::size_t at = 0; at < last_start; at = run.err.find('\n', at) + 1)
    EXPECT_NE(run.err.substr(at, run.err.find('\n', at) - at).find(": warning: "), std::string::npos)
        << "more than one line of refusal: " << run.err;
  EXPECT_NE(refusal.find(instance.refusal.file), std::string::npos) << run.err;
  for (const std::string& place : instance.refusal.place)
    EXPECT_NE(refusal.find(place), std::string::npos) << run.err;

  const auto after = snapshot(work.path());
  for (const auto& [name, bytes] : before) {
    const auto found = after.find(name);
    if (found == after.end()) {
      ADD_FAILURE() << name << " is gone";
    } else {
      EXPECT_TRUE(found->second == bytes) << name << " changed (now " << found->second.size() << " bytes)";
    }
  }
  for (const auto& [name, bytes] : after) EXPECT_TRUE(before.count(name)) << name << " was created";
}

INSTANTIATE_TEST_SUITE_P(Refusals, RefusalTest, ::testing::ValuesIn(instances()), instance_name);

}  // namespace
}  // namespace orvane::testing
