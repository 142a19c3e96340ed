#pragma once
// Running another program by its argument list, never through a shell: what Slurm's commands and
// gnuplot are started with.

#include <filesystem>
#include <string>
#include <vector>

namespace orvane::tools {

/// How a program ended and what it wrote.
struct ProgramResult {
  bool started = false;  ///< false when it could not be started (then `output` says why)
  int exit_code = -1;    ///< its exit status, or 128 + N when signal N ended it
  std::string output;    ///< standard output, then standard error when they are captured together
  bool ok() const { return started && exit_code == 0; }
};

/// Runs `argv` (argv[0] is looked up on PATH when it holds no slash) with standard input from /dev/null,
/// in `directory` when it is not empty. Standard output and standard error are captured together.
ProgramResult run_program(const std::vector<std::string>& argv, const std::filesystem::path& directory = {});

/// The last non-empty line of `text`, for one-line messages.
std::string last_line(std::string_view text);

}  // namespace orvane::tools
