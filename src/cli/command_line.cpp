/*
 * Implements the shared command-line convention. parse walks the arguments once: it splits
 * "--opt=value" and "-jVALUE", stores options in order with their values, and collects operands.
 * Only the first error is kept, and it is thrown after the whole line is read, so that help and
 * version still win. Operand and required-option checks come last. The typed accessors on
 * Arguments go through the free whole_number, number and choice, which all word their refusals
 * through bad_value. read_command_line ties these together: it parses, prints help or version,
 * hands the arguments to `take`, or turns a UsageError into refuse_usage's single line and status
 * 2.
 */
#include "cli/command_line.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace orvane::cli {
namespace {

/// How a number bound reads in a message: "0", "0.5", "1e+06".
std::string bound_text(double value) {
  std::ostringstream s;
  // Default stream formatting keeps six significant digits, so 1000000 prints as "1e+06" and 0.5
  // as "0.5".
  s << value;
  return s.str();
}

const Option* find_option(const Program& program, std::string_view name) {
  for (const Option& option : program.options) {
    // Names must match exactly, so no abbreviated long option is ever accepted.
    if (option.name == name) return &option;
  }
  return nullptr;
}

/// "--households N", "-j N", "--data-only": how an option reads in the help and in messages.
std::string with_value(const Option& option) {
  std::string label(option.name);
  if (!option.value.empty()) label.append(" ").append(option.value);
  return label;
}

/// `text` with every line after the first indented by `indent` spaces.
std::string indent_lines(std::string_view text, std::size_t indent) {
  std::string out;
  for (const char c : text) {
    out += c;
    if (c == '\n') out.append(indent, ' ');
  }
  return out;
}

/// Two columns: a label, then its text, whose further lines line up under its first.
std::string columns(const std::vector<std::pair<std::string, std::string>>& rows) {
  std::size_t width = 0;
  for (const auto& [label, text] : rows) width = std::max(width, label.size());
  std::string out;
  for (const auto& [label, text] : rows) {
    // Pads every label to the widest one plus two spaces, so each text starts at column width + 4.
    // With labels "-j N" and "--households N", width is 14 and "-j N" gets 12 spaces. Continuation
    // lines are indented the same 18.
    out.append("  ").append(label).append(width - label.size() + 2, ' ');
    out.append(indent_lines(text, width + 4)).append("\n");
  }
  return out;
}

/// Writes `text` on standard output: 0, or 1 with one line on standard error when it could not.
int print(std::string_view program, const std::string& text) {
  // errno is cleared so that an older error is not reported; EIO stands in when the stream failed
  // without setting errno.
  errno = 0;
  std::fwrite(text.data(), 1, text.size(), stdout);
  // A buffered write can fail only at the flush, so both the flush result and the stream's error
  // flag are checked.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    std::fprintf(stderr, "%.*s: standard output: cannot write: %s\n", static_cast<int>(program.size()),
                 program.data(), std::strerror(errno != 0 ? errno : EIO));
    return 1;
  }
  return 0;
}

}  // namespace

std::string in_quotes(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string bad_value(std::string_view option, std::string_view expected, std::string_view value) {
  return std::string(option) + " takes " + std::string(expected) + ", not " + in_quotes(value);
}

std::uint64_t whole_number(std::string_view option, std::string_view text, std::uint64_t min,
                           std::uint64_t max) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  // from_chars would stop at the first non-digit and accept "12abc" as 12. The all-digits check
  // insists on the whole token, and from_chars's error code still catches values beyond 64 bits.
  const bool digits =
      !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digits || std::from_chars(text.data(), end, value).ec != std::errc() || value < min || value > max)
    throw UsageError(
        bad_value(option, "a whole number from " + std::to_string(min) + " to " + std::to_string(max), text));
  return value;
}

double number(std::string_view option, std::string_view text, double min, double max) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, value);
  // stop != end rejects trailing text. The isfinite check refuses "inf" and "nan", which
  // from_chars accepts. An overflow such as "1e400" fails through ec.
  if (text.empty() || ec != std::errc() || stop != end || !std::isfinite(value) || value < min || value > max)
    throw UsageError(bad_value(option, "a number from " + bound_text(min) + " to " + bound_text(max), text));
  return value;
}

std::string choice(std::string_view option, std::string_view text,
                   std::initializer_list<std::string_view> choices) {
  if (std::find(choices.begin(), choices.end(), text) != choices.end()) return std::string(text);
  std::string listed;
  std::size_t k = 0;
  for (const std::string_view c : choices) {
    // Joins the choices as "a, b or c", or "a or b" when there are two.
    if (k > 0) listed += k + 1 == choices.size() ? " or " : ", ";
    listed += c;
    ++k;
  }
  throw UsageError(bad_value(option, listed, text));
}

bool Arguments::has(std::string_view name) const {
  return std::any_of(given_.begin(), given_.end(), [&](const auto& g) { return g.first == name; });
}

std::optional<std::string> Arguments::value(std::string_view name) const {
  std::optional<std::string> found;
  for (const auto& [option, text] : given_) {
    // The loop runs to the end without stopping, so a repeated option gives its last value.
    if (option == name) found = text;
  }
  return found;
}

std::vector<std::string> Arguments::values(std::string_view name) const {
  std::vector<std::string> found;
  for (const auto& [option, text] : given_) {
    if (option == name) found.push_back(text);
  }
  return found;
}

std::uint64_t Arguments::whole_number(std::string_view name, std::uint64_t min, std::uint64_t max,
                                      std::uint64_t fallback) const {
  const auto text = value(name);
  // The qualification is needed because the member's own name would otherwise hide the free
  // function of the same name.
  return text ? cli::whole_number(name, *text, min, max) : fallback;
}

double Arguments::number(std::string_view name, double min, double max, double fallback) const {
  const auto text = value(name);
  return text ? cli::number(name, *text, min, max) : fallback;
}

std::string Arguments::choice(std::string_view name, std::initializer_list<std::string_view> choices,
                              std::string_view fallback) const {
  const auto text = value(name);
  return text ? cli::choice(name, *text, choices) : std::string(fallback);
}

Arguments parse(const Program& program, const std::vector<std::string>& args) {
  Arguments parsed;
  // The first error is kept while the rest is read, since -h or --version anywhere still answers.
  std::optional<std::string> error;
  const auto fail = [&](std::string message) {
    if (!error) error = std::move(message);
  };
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Only the first "--" ends the options; any later "--" is kept as an operand.
    if (!options_ended && arg == "--") {
      options_ended = true;
      continue;
    }
    // An argument counts as an operand once options have ended, and also when it is "-" alone or
    // does not start with '-'.
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      parsed.operands_.push_back(arg);
      continue;
    }
    std::string_view name = arg;
    std::optional<std::string> attached;
    const bool long_form = arg.starts_with("--");
    if (long_form) {
      // Only the long form splits at '='; "--out=" gives an empty attached value, which is refused
      // further on as missing.
      if (const auto eq = arg.find('='); eq != std::string::npos) {
        name = std::string_view(arg).substr(0, eq);
        attached = arg.substr(eq + 1);
      }
    } else if (arg.size() > 2) {
      name = std::string_view(arg).substr(0, 2);
      attached = arg.substr(2);
    }
    const bool help = name == "-h" || name == "--help";
    const Option* option = find_option(program, name);
    if (!help && name != "--version" && option == nullptr) {
      // For a short form the whole argument is quoted ("-xyz"); for a long form only the part
      // before any '='.
      fail("unknown option " + in_quotes(long_form ? name : std::string_view(arg)));
      continue;
    }
    // Flags land here; option is null here only for help or --version.
    if (option == nullptr || option->value.empty()) {
      if (attached) {
        // "-hx" is no option at all; "--help=x" is a flag given a value.
        fail(long_form ? std::string(name) + " takes no value" : "unknown option " + in_quotes(arg));
        continue;
      }
      if (help) {
        parsed.help = true;
      } else if (name == "--version") {
        parsed.version = true;
      } else if (!option->repeatable && parsed.has(option->name)) {
        fail(std::string(name) + " is given more than once");
      } else {
        parsed.given_.emplace_back(option->name, "");
      }
      continue;
    }
    std::string value;
    if (attached) {
      value = *attached;
    } else if (i + 1 < args.size()) {
      value = args[++i];
    }
    // An empty value means no argument was left, or that "--out=" or an empty argument was given.
    if (value.empty()) {
      fail(std::string(name) + " needs a value (" + std::string(option->value) + ")");
    } else if (!option->repeatable && parsed.has(option->name)) {
      fail(std::string(name) + " is given more than once");
    } else {
      parsed.given_.emplace_back(option->name, std::move(value));
    }
  }
  // Help or version returns before any error or missing operand is reported.
  if (parsed.help || parsed.version) return parsed;
  if (error) throw UsageError(*error);
  if (program.operand.empty() && !parsed.operands_.empty())
    throw UsageError("unexpected argument " + in_quotes(parsed.operands_.front()));
  for (const Option& option : program.options) {
    if (option.required && !parsed.has(option.name)) throw UsageError(with_value(option) + " is required");
  }
  // The message names the operand, as in "RUN_DIR is required".
  if (parsed.operands_.size() < program.min_operands) throw UsageError(program.operand + " is required");
  return parsed;
}

std::string help_text(const Program& program) {
  const std::string usage = "Usage: " + program.name + " ";
  // Further synopsis lines are aligned under the first one, just past "Usage: NAME ".
  std::string text = usage + indent_lines(program.synopsis, usage.size()) + "\n";
  if (!program.summary.empty()) text += "\n" + program.summary;
  std::vector<std::pair<std::string, std::string>> rows;
  for (const Option& option : program.options) rows.emplace_back(with_value(option), option.help);
  rows.emplace_back("-h, --help", "show this text and exit");
  rows.emplace_back("--version", "print the version and exit");
  text += "\nOptions:\n" + columns(rows);
  if (!program.details.empty()) text += "\n" + program.details;
  std::vector<ExitStatus> statuses = program.statuses;
  statuses.push_back({kUsageStatus, "a wrong command line: one line on standard error says what is wrong"});
  // stable_sort keeps the listed order among entries that share a status.
  std::stable_sort(statuses.begin(), statuses.end(),
                   [](const ExitStatus& a, const ExitStatus& b) { return a.status < b.status; });
  rows.clear();
  for (const ExitStatus& s : statuses) rows.emplace_back(std::to_string(s.status), s.meaning);
  text += "\nExit status:\n" + columns(rows);
  return text;
}

std::string version_text(std::string_view program) {
  return std::string(program) + " " + ORVANE_VERSION + "\n";
}

std::string usage_error_line(std::string_view program, std::string_view message) {
  const std::string name(program);
  return name + ": " + std::string(message) + " (see " + name + " --help)\n";
}

int refuse_usage(std::string_view program, std::string_view message) {
  const std::string line = usage_error_line(program, message);
  // Standard output is flushed first, so that earlier output is not printed after the error line
  // when both streams share a terminal.
  std::fflush(stdout);
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  return kUsageStatus;
}

std::optional<int> read_command_line(const Program& program, int argc, char** argv,
                                     const std::function<void(const Arguments&)>& take) {
  try {
    const Arguments arguments = parse(program, std::vector<std::string>(argv + 1, argv + argc));
    if (arguments.help) return print(program.name, help_text(program));
    if (arguments.version) return print(program.name, version_text(program.name));
    // `take` may throw UsageError; it is caught below and refused in the same way as a parse
    // error.
    take(arguments);
    return std::nullopt;
  } catch (const UsageError& e) {
    return refuse_usage(program.name, e.what());
  }
}

}  // namespace orvane::cli
