#pragma once
// Helpers shared by the tests: scratch directories, whole-file reading and writing, and running a
// program (in process or as the built executable) on a directory of input files.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "config/parameters.hpp"
#include "numerics/random_source.hpp"
#include "population/community.hpp"
#include "reports/report_files.hpp"

namespace orvane::testing {

/// A fresh empty directory, removed with its contents when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& bytes);

/// The folder of the test sources (fixtures live below it).
std::filesystem::path test_data_dir();
/// The example town's input folder (pop.dat, baseline.txt, intervention.txt).
std::filesystem::path example_inputs();

/// Copies the three input files of `fixture` (a folder holding them) into `work`/Orvane.
void install_inputs(const std::filesystem::path& fixture, const std::filesystem::path& work);

struct ProgramRun {
  int status = 0;
  std::string out;    ///< standard output
  std::string err;    ///< standard error
  long peak_kib = 0;  ///< the child's peak resident memory (executables only)
};

/// Runs the program in this process with inputs in `work`/Orvane and reports written to `work`.
ProgramRun run_in_process(Variant variant, const std::filesystem::path& work);

/// Runs the built executable with `work` as its working directory.
ProgramRun run_executable(Variant variant, const std::filesystem::path& work);

/// Runs `argv` (argv[0] a path) in `cwd` with standard input from /dev/null. After `stop_after_ms`
/// milliseconds (0: never) the child gets SIGINT.
ProgramRun run_command(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                       long stop_after_ms = 0);

/// Whether the programs run under AddressSanitizer, whose shadow memory makes peak figures meaningless.
constexpr bool kSanitized =
#ifdef ORVANE_SANITIZED
    true;
#else
    false;
#endif

/// Every regular file directly in `dir`, by name, with its bytes (the Orvane/ folder excluded).
std::map<std::string, std::string> files_in(const std::filesystem::path& dir);

/// A parameter file text with every keyword the model needs for small, fast test runs; `extra`
/// is appended (later occurrences of a keyword win).
std::string small_parameter_file(const std::string& extra = "");

/// Reads a parameter text with the baseline table and adjusts it.
Parameters parameters_from(const std::string& text);

/// Builds a community from population text, seeding a fresh stream with `seed`.
Community community_from(const std::string& population, const Parameters& params, std::uint32_t seed = 1);

}  // namespace orvane::testing
