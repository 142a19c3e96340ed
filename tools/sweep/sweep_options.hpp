#pragma once
// The command line of orvane_sweep: its options, their help and its exit statuses.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "engine_options.hpp"

namespace orvane::sweep {

inline constexpr int kFailed = 1;
inline constexpr int kStillQueued = 75;
inline constexpr int kInterrupted = 130;

/// What the command line asks of a sweep.
struct Options : EngineOptions {
  std::filesystem::path base, out, plan;
  std::vector<std::string> vary;
  std::string program = "itv";
  int replicates = 1;
  double takeoff = 0.01;
  std::string reference;
  bool keep_outcome = true;
  std::vector<std::string> command;  ///< as given, for provenance.txt
};

/// The options, the help text and the exit statuses, for the parser that every program uses.
cli::Program command_line();

/// The options from the command line as read; throws cli::UsageError.
Options options_from(const cli::Arguments& arguments);

/// Reads argv into `options`: the exit status when the program ends here (help, version, a wrong
/// command line), or nothing.
std::optional<int> read_options(int argc, char** argv, Options& options);

}  // namespace orvane::sweep
