#pragma once
// The whole program: read and check the input, create the reports, run every simulation, write the
// final statistics. Both executables are this function with their variant fixed.

#include <cstdint>
#include <cstdio>
#include <string>

#include "cli/command_line.hpp"
#include "reports/report_files.hpp"

namespace orvane {

struct ProgramSetup {
  Variant variant = Variant::kBaseline;
  std::string input_dir = "Orvane";  ///< holds pop.dat, baseline.txt and intervention.txt
  std::string output_dir = ".";      ///< where the report files are created
  std::FILE* out = stdout;           ///< progress table, school closings, end banner
  std::FILE* err = stderr;           ///< the one line of a refused input or failed run, and warnings
  std::FILE* live = nullptr;         ///< a terminal for the live progress line, or null
  /// When set, the number of generator steps the run took is written there after the reports.
  std::string steps_file;
};

/// The generator's outputs repeat after this many steps (its low 31 state bits make them).
inline constexpr std::uint64_t kGeneratorPeriod = std::uint64_t{1} << 31;

/// Returns the exit status: 0, or 1 after a refused input or a failed run (the reports of an
/// earlier run are then left as they were).
int run_program(const ProgramSetup& setup);

/// The command line of either program: its options, help text and exit statuses.
cli::Program program_command_line(Variant variant, const std::string& input_dir);

/// The command line of both programs: --steps FILE, or no argument for a run (and --help, --version).
/// Returns the exit status (2 for a wrong argument).
int program_main(Variant variant, const char* input_dir, int argc, char** argv);

}  // namespace orvane
