#pragma once
// The command line of every orvane program, written once: each program lists its options, and the
// same parser, help layout, version line and error wordings serve all of them.
//
// Accepted forms: "--opt value" and "--opt=value"; a short option "-j4" or "-j 4"; "--" ends the
// options; "-" alone is an operand. "-h"/"--help" and "--version" are there in every program and win
// over anything else on the line. A refused command line is one line on standard error,
// "PROGRAM: MESSAGE (see PROGRAM --help)", and exit status 2. The wordings, one per kind of error:
//   unknown option "--colour"
//   --out needs a value (DIR)
//   --data-only takes no value
//   --out is given more than once
//   --households takes a whole number from 1 to 1000000, not "0"
//   --out DIR is required
//   unexpected argument "run"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::cli {

/// The exit status of a refused command line, the same in every program.
inline constexpr int kUsageStatus = 2;

/// One option a program takes. Its texts are views: they must outlive the parse (literals, mostly).
struct Option {
  std::string_view name;   ///< "--households", or a short "-j"
  std::string_view value;  ///< what its value is called in the help ("N", "FILE"); empty for a flag
  std::string_view help;   ///< its lines in the help, '\n' between them
  bool repeatable = false;
  bool required = false;
};

/// One exit status and what it means, for the help's "Exit status:" section.
struct ExitStatus {
  int status = 0;
  std::string meaning;
};

/// What a program says about its command line.
struct Program {
  std::string name;                  ///< "orvane_town"
  std::string synopsis;              ///< the usage line after the name: "[--households N] [--seed S]"
  std::string summary;               ///< what the program does, printed after the usage line
  std::vector<Option> options;       ///< without -h/--help and --version, which every program has
  std::string operand;               ///< the name of its operands ("RUN_DIR"); empty when it takes none
  std::size_t min_operands = 0;      ///< with `operand`: how many at least
  std::string details;               ///< printed after the options
  std::vector<ExitStatus> statuses;  ///< every status but 2, which every program has
};

/// A refused command line; the message is one line, without the program's name.
class UsageError : public std::runtime_error {
 public:
  explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

/// `text` as a message shows it: in double quotes, its control characters written as escapes, so the
/// message stays one line.
std::string in_quotes(std::string_view text);

/// The one wording of a value an option cannot take: `--size takes WIDTHxHEIGHT, not "640"`.
std::string bad_value(std::string_view option, std::string_view expected, std::string_view value);

/// A whole number (decimal digits only) from `min` to `max`; throws UsageError otherwise.
std::uint64_t whole_number(std::string_view option, std::string_view text, std::uint64_t min,
                           std::uint64_t max);

/// A decimal number from `min` to `max`; throws UsageError otherwise.
double number(std::string_view option, std::string_view text, double min, double max);

/// One of `choices`; throws UsageError otherwise (the message lists them).
std::string choice(std::string_view option, std::string_view text,
                   std::initializer_list<std::string_view> choices);

/// The command line as read: the options given, in order, and the operands.
class Arguments {
 public:
  bool help = false;     ///< -h or --help was given
  bool version = false;  ///< --version was given

  /// Whether option `name` was given.
  bool has(std::string_view name) const;
  /// The value of option `name`, or nothing when it was not given (the last one if repeatable).
  std::optional<std::string> value(std::string_view name) const;
  /// Every value of option `name`, in the order given.
  std::vector<std::string> values(std::string_view name) const;
  /// The arguments that are not options, in order.
  const std::vector<std::string>& operands() const { return operands_; }

  /// Option `name` as a whole number from `min` to `max`, or `fallback` when it was not given.
  std::uint64_t whole_number(std::string_view name, std::uint64_t min, std::uint64_t max,
                             std::uint64_t fallback) const;
  /// Option `name` as a decimal number from `min` to `max`, or `fallback` when it was not given.
  double number(std::string_view name, double min, double max, double fallback) const;
  /// Option `name` as one of `choices`, or `fallback` when it was not given.
  std::string choice(std::string_view name, std::initializer_list<std::string_view> choices,
                     std::string_view fallback) const;

 private:
  friend Arguments parse(const Program& program, const std::vector<std::string>& args);
  std::vector<std::pair<std::string_view, std::string>> given_;  ///< option name and value ("" for a flag)
  std::vector<std::string> operands_;
};

/// Reads `args` (without the program's name) as `program` says. Throws UsageError. When help or
/// version is asked for, nothing else is checked.
Arguments parse(const Program& program, const std::vector<std::string>& args);

/// The --help text: usage line, summary, options, details, exit statuses.
std::string help_text(const Program& program);

/// The --version line, the same version in every program: "orvane_town 0.1.0\n".
std::string version_text(std::string_view program);

/// The one line of a refused command line, with its line end.
std::string usage_error_line(std::string_view program, std::string_view message);

/// Prints the one line of a refused command line on standard error; returns kUsageStatus.
int refuse_usage(std::string_view program, std::string_view message);

/// The whole convention for a main(): parses argv, prints the help or the version (status 0, or 1
/// when standard output cannot take it) or the one line of a usage error (status 2). `take` turns
/// the arguments into the program's own options and may throw UsageError. Returns the status to
/// exit with, or nothing when the program goes on.
std::optional<int> read_command_line(const Program& program, int argc, char** argv,
                                     const std::function<void(const Arguments&)>& take);

}  // namespace orvane::cli
