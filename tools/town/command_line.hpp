#pragma once
// The command line of orvane_town: its options and its --help text.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.hpp"

namespace orvane::town {

/// Options of the orvane_town program.
struct Options {
  int households = 4100;
  std::uint64_t seed = 2024;
  /// "-" writes to standard output.
  std::string output = "pop.dat";
  bool help = false;
  bool version = false;
};

struct ParsedOptions {
  Options options;
  /// Set when the command line is refused: one line, without the program name.
  std::optional<std::string> error;
};

/// The options, the help text and the exit statuses, for the parser that every program uses.
cli::Program command_line();

/// The options from the command line as read; throws cli::UsageError for a value out of range.
Options options_from(const cli::Arguments& arguments);

/// The whole command line without the program's name: the options, or the one line of its refusal.
ParsedOptions parse_options(const std::vector<std::string>& args);

/// The --help text.
std::string help_text();

}  // namespace orvane::town
