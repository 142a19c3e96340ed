/*
 * Drives one run of either program. It locks the output directory, completes or clears what
 * earlier runs left, reads and checks every input file, opens the report files, runs every
 * simulation and commits the reports, then writes the optional step count and the end banner. All
 * input is read and checked before the report files are opened, so refused input leaves earlier
 * reports as they were. InputError, RunFailure and std::bad_alloc each end in one line on the
 * error stream and exit status 1. program_main builds the command-line description and passes the
 * parsed option to run_program.
 */
#include "driver/program.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "cli/command_line.hpp"
#include "config/input_error.hpp"
#include "config/keyword_reader.hpp"
#include "config/text_stream.hpp"
#include "driver/run_monitor.hpp"
#include "engine/draw_thresholds.hpp"
#include "engine/exposure_factors.hpp"
#include "engine/simulations.hpp"
#include "population/community.hpp"
#include "reports/reports.hpp"

namespace orvane {
namespace {

/// An input file opened for reading, refused with one line unless it is a readable regular file.
class InputFile {
 public:
  // O_NONBLOCK is cleared once the file is known to be regular, so later reads block as usual.
  // Errors after the open go through fail, which closes the descriptor, because the destructor
  // does not run when the constructor throws.
  explicit InputFile(const std::string& path) : path_(path) {
    // Opened without waiting, as a FIFO would wait for a writer before it could be refused.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // ENOENT and EACCES get their own wording; any other errno is shown through strerror.
    if (fd_ < 0) {
      if (errno == ENOENT) throw InputError(path + ": cannot read the input file: it does not exist");
      if (errno == EACCES)
        throw InputError(path + ": cannot read the input file: permission denied or unreadable");
      throw InputError(path + ": cannot read the input file: " + std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) fail(std::string("cannot read the input file: ") + std::strerror(errno));
    if (S_ISDIR(st.st_mode)) fail("cannot read the input file: it is a directory");
    if (!S_ISREG(st.st_mode))
      fail("cannot read the input file: it is not a regular file (a device, a pipe or a socket)");
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  }
  ~InputFile() { ::close(fd_); }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

 private:
  [[noreturn]] void fail(const std::string& why) {
    ::close(fd_);
    throw InputError(path_ + ": " + why);
  }

  std::string path_;
  int fd_ = -1;
};

/// Everything the simulations need, read and checked before any report file is touched.
struct Input {
  Parameters params;
  Community community;
  // Seeded from params.seed once both keyword files are read; the same stream then builds the
  // population, chooses the initial infectives and drives every simulation, so that order fixes
  // every draw.
  RandomSource rng;
  std::vector<std::string> warnings;  ///< "FILE line N: ...", until they are printed
};

// Reads one keyword file in text mode, so CR LF counts as one line end. It reads into the shared
// input.params, so a second file is read over the first one's values.
void read_parameters(const InputFile& file, std::span<const KeywordEntry> table, Input& input) {
  TextStream in(file.fd(), true, file.path());
  std::vector<KeywordWarning> warnings;
  read_keyword_file(in, table, input.params, &warnings);
  for (const KeywordWarning& w : warnings)
    input.warnings.push_back(file.path() + " line " + std::to_string(w.line) + ": " + w.message);
}

// The prefix of every warning and error line.
const char* program_name(Variant variant) {
  return variant == Variant::kIntervention ? "orvane_itv" : "orvane_bas";
}

/// Prints the warnings gathered so far, so that a refusal that follows comes after its cause.
void print_warnings(const ProgramSetup& setup, std::vector<std::string>& warnings) {
  for (const std::string& warning : warnings)
    std::fprintf(setup.err, "%s: warning: %s\n", program_name(setup.variant), warning.c_str());
  // Flushed and cleared, so a later call prints only warnings gathered after this one.
  std::fflush(setup.err);
  warnings.clear();
}

// Every input file is opened before any is parsed, so a missing or irregular file is refused
// first. After that the order matters: the simulation count is checked before adjust_parameters,
// the generator is seeded only after both keyword files, and the population is built before the
// initial infectives are chosen.
Input read_input(const ProgramSetup& setup) {
  const InputFile baseline(path_in(setup.input_dir, "baseline.txt"));
  std::optional<InputFile> overrides;
  if (setup.variant == Variant::kIntervention)
    overrides.emplace(path_in(setup.input_dir, "intervention.txt"));
  const InputFile population(path_in(setup.input_dir, "pop.dat"));
  const std::string& baseline_path = baseline.path();
  const std::string& population_path = population.path();

  Input input;
  read_parameters(baseline, baseline_keyword_table(), input);
  if (overrides) read_parameters(*overrides, override_keyword_table(), input);
  print_warnings(setup, input.warnings);
  if (input.params.simulations < 1)
    throw InputError(baseline_path + ": \"simulations\" is " + std::to_string(input.params.simulations) +
                     "; at least 1 simulation is needed");
  adjust_parameters(input.params);
  input.rng.seed(static_cast<std::uint32_t>(input.params.seed));
  // Unlike the keyword files, the population file is read without CR LF folding.
  TextStream population_text(population.fd(), false, population_path);
  input.community = build_population(population_text, input.params, input.rng, population_path);
  // Checked only after the population is built, since popsize is known then; a count equal to
  // popsize is allowed.
  if (input.params.initial_infectives > input.community.popsize)
    throw InputError(baseline_path + ": \"initial-infectives\" is " +
                     std::to_string(input.params.initial_infectives) + " but " + population_path +
                     " holds only " + std::to_string(input.community.popsize) + " persons");
  choose_initial_infectives(input.community, input.params.initial_infectives, input.rng);
  return input;
}

/// An exclusive lock on the working directory itself: no lock file to leave behind, and a killed
/// process's lock goes with it.
class DirectoryLock {
 public:
  // An empty directory stands for the current one. The absolute, normalized path serves only in
  // messages, and a failure to form it is ignored. LOCK_NB makes a second run fail at once with
  // EWOULDBLOCK instead of waiting.
  explicit DirectoryLock(const std::string& directory) {
    const std::string here = directory.empty() ? "." : directory;
    std::error_code ignored;
    std::string shown = std::filesystem::absolute(here, ignored).lexically_normal().string();
    if (shown.size() > 1 && shown.back() == '/') shown.pop_back();
    fd_ = ::open(here.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) throw InputError(shown + ": cannot use the working directory: " + std::strerror(errno));
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      // errno is saved first, since close may overwrite it.
      const int error = errno;
      ::close(fd_);
      if (error == EWOULDBLOCK)
        throw InputError(shown +
                         ": another run is using this working directory; start this one when it ends or "
                         "in a directory of its own");
      throw InputError(shown + ": cannot lock the working directory: " + std::strerror(error));
    }
  }
  ~DirectoryLock() { ::close(fd_); }
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

 private:
  int fd_ = -1;
};

// Chooses GiB from 2^30 bytes, MiB from 2^20, otherwise KiB, each with one decimal: 1,572,864
// bytes prints as 1.5 MiB and 512 bytes as 0.5 KiB.
std::string in_units(std::uint64_t bytes) {
  char text[32];
  if (bytes >= (std::uint64_t{1} << 30))
    std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / (1 << 30));
  else if (bytes >= (1 << 20))
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1 << 20));
  else
    std::snprintf(text, sizeof text, "%.1f KiB", static_cast<double>(bytes) / (1 << 10));
  return text;
}

/// One warning line when the reports will not fit where they are written: better said now than
/// after hours of simulations.
void warn_of_free_space(const ProgramSetup& setup, const std::string& directory, std::uint64_t needed) {
  struct statvfs fs {};
  // If statvfs fails, no warning is given and the run goes on.
  if (::statvfs(directory.empty() ? "." : directory.c_str(), &fs) != 0) return;
  // Free space counts the blocks available to unprivileged processes times the fragment size.
  const std::uint64_t free_bytes = std::uint64_t{fs.f_bavail} * fs.f_frsize;
  if (needed <= free_bytes) return;
  std::fprintf(setup.err,
               "%s: warning: the reports of this run will need about %s, but their file system has only %s "
               "free\n",
               program_name(setup.variant), in_units(needed).c_str(), in_units(free_bytes).c_str());
  std::fflush(setup.err);
}

/// Every simulation, watched between days for signals and failed writes.
void run_all_simulations(const ProgramSetup& setup, Input& input, ReportFiles& files,
                         const StopSignals& signals) {
  const Parameters& params = input.params;
  const Community& community = input.community;
  // Built once from the adjusted parameters and shared by every simulation through RunContext.
  const DrawThresholds draws(params);
  const ExposureFactors factors(params);
  RunState run(community);
  std::optional<Reports> made;
  // A runtime_error while building the reports is rethrown as InputError, so it ends as a plain
  // one-line refusal, without the RunFailure wording.
  try {
    made.emplace(community, params, setup.variant, files, setup.out);
  } catch (const std::runtime_error& e) {
    throw InputError(e.what());
  }
  Reports& reports = *made;
  // The estimate adds the reports' own scratch bytes to the size expected from the population and
  // the simulation count; this only warns and never stops the run.
  warn_of_free_space(setup, files.directory(),
                     estimated_report_bytes(community.popsize, params.simulations) + reports.scratch_bytes());
  RunMonitor monitor(reports, files, signals, setup.out, setup.live, params.simulations);
  RunContext ctx{community, params, draws, factors, run};
  run_simulations(ctx, input.rng, monitor);
}

/// The file that receives the run's generator steps, opened before the run so that a path that cannot
/// be written is refused before hours of simulations rather than after.
class StepsFile {
 public:
  // An empty path means no --steps option: nothing is opened and write returns an empty string.
  // Otherwise O_TRUNC empties an existing file at once, before the simulations run.
  explicit StepsFile(const std::string& path) : path_(path) {
    if (path.empty()) return;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) throw InputError(path + ": cannot write the step count: " + std::strerror(errno));
  }
  ~StepsFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  StepsFile(const StepsFile&) = delete;
  StepsFile& operator=(const StepsFile&) = delete;

  /// Returns an empty string, or why the count could not be written.
  std::string write(std::uint64_t steps) {
    if (fd_ < 0) return {};
    const std::string text = std::to_string(steps) + "\n";
    const ssize_t written = ::write(fd_, text.data(), text.size());
    // A short write sets no errno, so it is reported as ENOSPC.
    const int error = written < 0 ? errno : ENOSPC;
    const bool ok = written == static_cast<ssize_t>(text.size()) && ::close(fd_) == 0;
    fd_ = -1;
    if (ok) return {};
    return path_ + ": cannot write the step count: " + std::strerror(error);
  }

 private:
  std::string path_;
  int fd_ = -1;
};

/// Past the generator's period the draws repeat: said, since the simulations are then not independent.
void warn_of_repeated_draws(const ProgramSetup& setup, std::uint64_t steps) {
  // A run of exactly kGeneratorPeriod steps gets no warning.
  if (steps <= kGeneratorPeriod) return;
  std::fprintf(setup.err,
               "%s: warning: this run took %llu generator steps, more than the generator's period of "
               "2^31 = %llu: its later draws repeat earlier ones, so its simulations are not independent\n",
               program_name(setup.variant), static_cast<unsigned long long>(steps),
               static_cast<unsigned long long>(kGeneratorPeriod));
  std::fflush(setup.err);
}

}  // namespace

// The directory lock is held for the whole run. Leftover report sets are completed and stale
// partial files removed before input is read. The step file is opened after the input is accepted
// but before the report files. The reports are committed before the step count and the banner, so
// a failure in either of those leaves the new reports in place.
int run_program(const ProgramSetup& setup) {
  try {
    const DirectoryLock lock(setup.output_dir);
    if (const std::string problem = complete_unfinished_report_set(setup.output_dir); !problem.empty())
      throw InputError(problem);
    remove_stale_partial_files(setup.output_dir, setup.variant);
    Input input = read_input(setup);
    StepsFile steps(setup.steps_file);
    const StopSignals signals;
    ReportFiles files;
    if (const std::string problem = files.open(setup.output_dir, setup.variant); !problem.empty())
      throw InputError(problem);
    run_all_simulations(setup, input, files, signals);
    if (const std::string problem = files.commit(); !problem.empty()) {
      // Said as it is: before the first rename the earlier set stands, after it the journal does.
      std::fprintf(setup.err, "%s: %s\n", program_name(setup.variant), problem.c_str());
      return 1;
    }
    // The count covers every result taken since construction: the seeding step and the population
    // draws as well as the simulations.
    warn_of_repeated_draws(setup, input.rng.draws());
    if (const std::string problem = steps.write(input.rng.draws()); !problem.empty()) {
      std::fprintf(setup.err, "%s: %s (the reports are in place)\n", program_name(setup.variant),
                   problem.c_str());
      return 1;
    }
    std::fputs(setup.variant == Variant::kIntervention
                   ? "\n\n  !!! The End of Intervention Simulation !!!\n\n"
                   : "\n\n  !!! The End of Baseline Simulation !!!\n\n",
               setup.out);
    // errno is cleared so that a failure that sets no errno is shown as EIO.
    errno = 0;
    if (std::fflush(setup.out) != 0 || std::ferror(setup.out) != 0) {
      // The reports are in place; only the end banner was lost.
      std::fprintf(setup.err, "%s: standard output: writing the end banner failed: %s\n",
                   program_name(setup.variant), std::strerror(errno != 0 ? errno : EIO));
      return 1;
    }
    return 0;
  } catch (const InputError& e) {
    std::fprintf(setup.err, "%s: %s\n", program_name(setup.variant), e.what());
    return 1;
  } catch (const RunFailure& e) {
    // Standard output is flushed first, so progress lines still buffered are written before the
    // error line.
    std::fflush(setup.out);
    std::fprintf(setup.err, "%s: %s; the reports of the earlier run are left as they were\n",
                 program_name(setup.variant), e.what());
    return 1;
  } catch (const std::bad_alloc&) {
    std::fprintf(setup.err, "%s: not enough memory for this community and number of simulations\n",
                 program_name(setup.variant));
    return 1;
  }
}

// Only the help text depends on the variant, which also decides whether intervention.txt is named;
// --steps is the one option either way.
cli::Program program_command_line(Variant variant, const std::string& input_dir) {
  const bool itv = variant == Variant::kIntervention;
  cli::Program program;
  program.name = program_name(variant);
  program.synopsis = "[--steps FILE]";
  program.summary =
      std::string("Runs the ") + (itv ? "intervention" : "baseline") +
      " scenario of the influenza epidemic simulator in the current directory.\n"
      "Reads " +
      input_dir + "/baseline.txt" + (itv ? ", " + input_dir + "/intervention.txt" : "") + " and " +
      input_dir +
      "/pop.dat.\n"
      "Writes seventeen report files into the current directory; they replace those of an\n"
      "earlier run only when the run ends successfully.\n"
      "Prints the title, one progress line per simulation (shares ill, hospitalized, dead), every\n"
      "school closing and an end banner on standard output; warnings and errors on standard error.\n"
      "Both programs close schools: every school and daycare closes for close-schools-length days\n"
      "once the share of the town infected since day 1 reaches illness-incidence-to-close-schools\n"
      "(read from " +
      (itv ? "baseline.txt, then intervention.txt" : "baseline.txt") +
      "); a value above 1 never closes them." +
      (itv ? "" : " orvane_itv reads intervention.txt after it, which may set its own.") + "\n";
  program.options = {
      {"--steps", "FILE",
       "after the reports, write into FILE the number of random generator steps the\n"
       "whole run took (one number and a line end); the reports and standard output\n"
       "stay the same. The generator's draws repeat after 2^31 steps: a run that\n"
       "takes more is warned about on standard error."},
  };
  program.statuses = {{0, "done"}, {1, "refused input or failed run (the reports of an earlier run stay)"}};
  return program;
}

int program_main(Variant variant, const char* input_dir, int argc, char** argv) {
  ProgramSetup setup;
  setup.variant = variant;
  setup.input_dir = input_dir;
  const cli::Program program = program_command_line(variant, input_dir);
  // When --steps is absent, steps_file stays empty, which StepsFile treats as no file.
  const auto status = cli::read_command_line(program, argc, argv, [&](const cli::Arguments& arguments) {
    setup.steps_file = arguments.value("--steps").value_or("");
  });
  // A status from read_command_line ends the program with that status, without running.
  if (status) return *status;
  // The live stream is set only when standard error is a terminal; otherwise it keeps its default
  // from ProgramSetup.
  if (::isatty(STDERR_FILENO) == 1) setup.live = stderr;
  return run_program(setup);
}

}  // namespace orvane
