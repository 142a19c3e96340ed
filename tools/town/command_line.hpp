#pragma once
// The command line of orvane_town: its options and its --help text.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::town {

/// Options of the orvane_town program.
struct Options {
  int households = 4100;
  std::uint64_t seed = 2024;
  /// "-" writes to standard output.
  std::string output = "pop.dat";
  bool help = false;
};

struct ParsedOptions {
  Options options;
  /// Set when the command line is refused: one line, without the program name.
  std::optional<std::string> error;
};

ParsedOptions parse_options(const std::vector<std::string>& args);

/// The --help text.
std::string help_text();

}  // namespace orvane::town
