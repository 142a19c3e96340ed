// The command-line parser that every program uses: the accepted forms, one wording per kind of
// error, and the help layout.

#include "cli/command_line.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace orvane::cli {
namespace {

// The options as the tests read them are: name, value name (empty for a flag), help text,
// repeatable, required. --out is the only required option, --label the only repeatable one, and
// --data-only a flag.
Program example_program() {
  Program p;
  p.name = "orvane_example";
  p.synopsis = "--out DIR [-j N] [--label NAME]... RUN_DIR...";
  p.summary = "Does what an example does.\n";
  p.options = {
      {"--out", "DIR", "where to write", false, true},
      {"-j", "N", "runs at a time"},
      {"--label", "NAME", "a run's name;\nrepeatable", true},
      {"--data-only", "", "no charts"},
  };
  p.operand = "RUN_DIR";
  p.min_operands = 1;
  p.details = "More words.\n";
  // The statuses are listed out of order and without 2, so the help test checks that they are
  // sorted and that status 2 for a wrong command line is added.
  p.statuses = {{1, "a refused input"}, {0, "done"}, {75, "still queued"}};
  return p;
}

/// The options as given, one "name=value" each, then the operands after "|".
std::string summary(const Arguments& a) {
  // Options appear in this fixed order rather than command-line order. A flag shows as "name="
  // with an empty value, and repeated values keep the order given. For example, {"-j4", "--out",
  // "o", "r"} reads "--out=o -j=4 | r".
  std::string s;
  for (const char* name : {"--out", "-j", "--label", "--data-only"}) {
    for (const std::string& v : a.values(name)) s += std::string(name) + "=" + v + " ";
  }
  s += "|";
  for (const std::string& o : a.operands()) s += " " + o;
  return s;
}

TEST(CommandLine, AcceptedForms) {
  struct Case {
    std::vector<std::string> args;
    std::string read;
  };
  const std::vector<Case> cases = {
      {{"--out", "o", "r"}, "--out=o | r"},
      {{"--out=o", "r"}, "--out=o | r"},
      {{"--out=a=b", "r"}, "--out=a=b | r"},                     // only the first = splits
      {{"r", "--out", "o", "s"}, "--out=o | r s"},               // options among operands
      {{"--out", "--data-only", "r"}, "--out=--data-only | r"},  // a value may start with dashes
      {{"-j4", "--out", "o", "r"}, "--out=o -j=4 | r"},
      {{"-j", "4", "--out", "o", "r"}, "--out=o -j=4 | r"},
      {{"--label", "a", "--label=b", "--out", "o", "r"}, "--out=o --label=a --label=b | r"},
      {{"--data-only", "--out", "o", "r"}, "--out=o --data-only= | r"},
      {{"--out", "o", "--", "--data-only", "-j4"}, "--out=o | --data-only -j4"},
      {{"--out", "o", "-"}, "--out=o | -"},  // "-" alone is an operand
  };
  for (const Case& c : cases) {
    // Brackets around each argument make empty arguments and spaces visible in a failure trace.
    std::string joined;
    for (const std::string& a : c.args) joined += "[" + a + "]";
    SCOPED_TRACE(joined);
    const Arguments a = parse(example_program(), c.args);
    // None of these lines asks for help or the version, so each must parse fully.
    EXPECT_FALSE(a.help || a.version);
    EXPECT_EQ(summary(a), c.read);
  }
}

// Help and version answer whatever else the line holds, errors included.
TEST(CommandLine, HelpAndVersionWin) {
  // Help must win even after an unknown option or a repeated --out, both of which would otherwise
  // be errors.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"-h"},
                                             {"--help"},
                                             {"--bogus", "--help"},
                                             {"--out", "o", "--out", "p", "-h"},
                                             {"--help", "--version"}}) {
    EXPECT_TRUE(parse(example_program(), args).help);
  }
  // --version wins even though --out is missing the value it needs.
  EXPECT_TRUE(parse(example_program(), {"--version", "--out"}).version);
  // Once --out takes the next argument as its value, "--help" is no longer an option.
  EXPECT_FALSE(parse(example_program(), {"--out", "--help", "r"}).help) << "--help is the value of --out";
}

TEST(CommandLine, OneWordingPerKindOfError) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--out", "o", "--colour", "r"}, "unknown option \"--colour\""},
      {{"--out", "o", "--colour=red", "r"}, "unknown option \"--colour\""},
      {{"--out", "o", "-x", "r"}, "unknown option \"-x\""},
      {{"--out", "o", "-hx", "r"}, "unknown option \"-hx\""},
      {{"--out"}, "--out needs a value (DIR)"},
      {{"--out=", "r"}, "--out needs a value (DIR)"},
      {{"--out", "", "r"}, "--out needs a value (DIR)"},
      {{"--out", "o", "r", "-j"}, "-j needs a value (N)"},
      {{"--out", "o", "--data-only=yes", "r"}, "--data-only takes no value"},
      {{"--out", "o", "--help=yes", "r"}, "--help takes no value"},
      {{"--out", "o", "--out=p", "r"}, "--out is given more than once"},
      {{"--out", "o", "--data-only", "--data-only", "r"}, "--data-only is given more than once"},
      {{"r"}, "--out DIR is required"},
      {{"--out", "o"}, "RUN_DIR is required"},
      {{"--out", "o", "--bad\nline", "r"}, "unknown option \"--bad\\nline\""},  // stays one line
      // The first error in the line is the one said.
      {{"--colour", "--out"}, "unknown option \"--colour\""},
  };
  // Each case must throw a UsageError whose text is exactly the expected wording; returning
  // normally counts as a failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      parse(example_program(), c.args);
      ADD_FAILURE() << "accepted";
    } catch (const UsageError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // Without an operand name and with a minimum of 0 operands, any operand is refused as
  // unexpected.
  Program no_operands = example_program();
  no_operands.operand.clear();
  no_operands.min_operands = 0;
  try {
    parse(no_operands, {"--out", "o", "stray"});
    ADD_FAILURE() << "accepted";
  } catch (const UsageError& e) {
    EXPECT_EQ(std::string(e.what()), "unexpected argument \"stray\"");
  }
}

TEST(CommandLine, NumbersAndChoices) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(whole_number("-j", "4", 1, 10), 4u);
  // The top of the uint64 range must be accepted when the bounds allow it.
  EXPECT_EQ(whole_number("--seed", "18446744073709551615", 0, kMax), kMax);
  // Refused forms include values out of range, any sign, surrounding spaces, exponent and decimal
  // forms, a 0x prefix and the empty string. The last value is one more than the largest uint64,
  // which must not wrap around.
  for (const char* bad :
       {"0", "11", "-1", "+3", " 3", "3 ", "1e1", "2.0", "0x3", "", "18446744073709551616"}) {
    SCOPED_TRACE(bad);
    try {
      whole_number("-j", bad, 1, 10);
      ADD_FAILURE() << "accepted";
    } catch (const UsageError& e) {
      EXPECT_EQ(std::string(e.what()), "-j takes a whole number from 1 to 10, not " + in_quotes(bad));
    }
  }
  EXPECT_DOUBLE_EQ(number("--takeoff", "0.25", 0, 1), 0.25);
  EXPECT_DOUBLE_EQ(number("--takeoff", "1e-2", 0, 1), 0.01);
  // 1.5 and -0.1 fall outside [0, 0.5]. nan, inf, a decimal comma, trailing text and a leading
  // space are refused as text.
  for (const char* bad : {"1.5", "-0.1", "nan", "inf", "0,5", "", "0.5x", " 0.5"}) {
    SCOPED_TRACE(bad);
    try {
      number("--takeoff", bad, 0, 0.5);
      ADD_FAILURE() << "accepted";
    } catch (const UsageError& e) {
      EXPECT_EQ(std::string(e.what()), "--takeoff takes a number from 0 to 0.5, not " + in_quotes(bad));
    }
  }
  EXPECT_EQ(choice("--program", "both", {"bas", "itv", "both"}), "both");
  try {
    choice("--program", "all", {"bas", "itv", "both"});
    ADD_FAILURE() << "accepted";
  } catch (const UsageError& e) {
    EXPECT_EQ(std::string(e.what()), "--program takes bas, itv or both, not \"all\"");
  }
  // -j is kept as text when parsed, so the range check happens only when it is asked for: 12 fails
  // for 1..10 and passes for 1..20.
  const Arguments a = parse(example_program(), {"--out", "o", "-j", "12", "r"});
  EXPECT_THROW(a.whole_number("-j", 1, 10, 1), UsageError);
  EXPECT_EQ(a.whole_number("-j", 1, 20, 1), 12u);
  // An option that was never given yields the fallback without its value being checked against the
  // choices.
  EXPECT_EQ(a.choice("--label", {"x"}, "fallback"), "fallback");
  // The length argument keeps all five bytes. The tab is written as \t, and the control bytes as
  // \x and two hex digits.
  EXPECT_EQ(in_quotes(std::string("a\tb\x01\x7f", 5)), "\"a\\tb\\x01\\x7f\"");
}

TEST(CommandLine, HelpListsOptionsAndEveryExitStatus) {
  const std::string help = help_text(example_program());
  // rfind(text, 0) == 0 checks that the help begins with this text.
  EXPECT_EQ(help.rfind("Usage: orvane_example --out DIR [-j N] [--label NAME]... RUN_DIR...\n\n"
                       "Does what an example does.\n\nOptions:\n",
                       0),
            0u)
      << help;
  // A line break in an option's help continues under the help column, not under the option name.
  EXPECT_NE(help.find("  --label NAME  a run's name;\n                repeatable\n"), std::string::npos)
      << help;
  EXPECT_NE(
      help.find("  -h, --help    show this text and exit\n  --version     print the version and exit\n"),
      std::string::npos)
      << help;
  // The exit statuses come in ascending order, with status 2 and its wording added to those the
  // program gives.
  const std::string statuses = help.substr(help.find("\nMore words.\n\nExit status:\n"));
  EXPECT_EQ(
      statuses,
      "\nMore words.\n\nExit status:\n  0   done\n  1   a refused input\n"
      "  2   a wrong command line: one line on standard error says what is wrong\n  75  still queued\n");
  EXPECT_EQ(usage_error_line("orvane_example", "unknown option \"-x\""),
            "orvane_example: unknown option \"-x\" (see orvane_example --help)\n");
  // Only the prefix is checked: the program name followed by a version starting with "0.".
  EXPECT_EQ(version_text("orvane_example").rfind("orvane_example 0.", 0), 0u);
}

}  // namespace
}  // namespace orvane::cli
