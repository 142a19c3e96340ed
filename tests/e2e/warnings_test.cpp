// Warnings end to end: on standard error only, one line each, naming the program, the file and the
// line; the reports and standard output are those of the same values written plainly.

#include <gtest/gtest.h>

#include "support/test_support.hpp"

namespace orvane::testing {
namespace {

namespace fs = std::filesystem;

// Each variant gets two towns whose baseline files carry the same appended values, written plainly
// in one and oddly in the other; only the odd one may warn, and the two must give the same
// standard output and the same reports.
TEST(Warnings, ReportsAreThoseOfTheSameValuesWrittenPlainly) {
  // Each pair reads the same values; the first of each warns.
  const std::string suspicious =
      "#no-such-keyword\n5\n#seed\n0x7\n#close-schools-length\n016\n#theta\n0.5e+\n#simulations\n2\n";
  // These are the values the warned file is paired with: the unknown keyword and its 5 are
  // dropped, "0x7" pairs with 7, "016" with 14 and "0.5e+" with 0.5, so the pairing only holds if
  // each odd form is read as its plain partner.
  const std::string plain = "#seed\n7\n#close-schools-length\n14\n#theta\n0.5\n#simulations\n2\n";
  const std::string intervention_suspicious = "#days-before-send-ill-home\n01\n";
  const std::string intervention_plain = "#days-before-send-ill-home\n1\n";
  for (const Variant variant : {Variant::kBaseline, Variant::kIntervention}) {
    ScratchDir warned, quiet;
    install_inputs(example_inputs(), warned.path());
    install_inputs(example_inputs(), quiet.path());
    const std::string baseline = read_file(example_inputs() / "baseline.txt");
    const std::string intervention = read_file(example_inputs() / "intervention.txt");
    write_file(warned / "Orvane" / "baseline.txt", baseline + suspicious);
    write_file(quiet / "Orvane" / "baseline.txt", baseline + plain);
    write_file(warned / "Orvane" / "intervention.txt", intervention + intervention_suspicious);
    write_file(quiet / "Orvane" / "intervention.txt", intervention + intervention_plain);

    // Both runs are real executables, so the warning text checked below is what a user sees on
    // standard error.
    const ProgramRun with = run_executable(variant, warned.path());
    const ProgramRun without = run_executable(variant, quiet.path());
    ASSERT_EQ(with.status, 0) << with.err;
    ASSERT_EQ(without.status, 0) << without.err;
    EXPECT_EQ(without.err, "");
    EXPECT_EQ(with.out, without.out);
    const auto reports = files_in(warned.path());
    // Both towns must produce the same 17 report files, byte for byte.
    EXPECT_EQ(reports.size(), 17u);
    EXPECT_TRUE(reports == files_in(quiet.path())) << "warnings changed a report";

    const std::string program = variant == Variant::kIntervention ? "orvane_itv" : "orvane_bas";
    // Counting newlines gives the line the appended text starts after, so this relies on the
    // example baseline ending in a newline. Tracing the appended lines, "#no-such-keyword" is base
    // + 1, "0x7" base + 4, "016" base + 6 and "0.5e+" base + 8.
    const int base = static_cast<int>(std::count(baseline.begin(), baseline.end(), '\n'));
    std::vector<std::string> expected = {
        program + ": warning: Orvane/baseline.txt line " + std::to_string(base + 1) +
            ": \"#no-such-keyword\"",
        program + ": warning: Orvane/baseline.txt line " + std::to_string(base + 4) +
            ": \"0x7\" is hexadecimal",
        program + ": warning: Orvane/baseline.txt line " + std::to_string(base + 6) +
            ": \"016\" starts with 0",
        program + ": warning: Orvane/baseline.txt line " + std::to_string(base + 8) +
            ": \"0.5e+\" has no digit",
    };
    if (variant == Variant::kIntervention) {
      const int lines = static_cast<int>(std::count(intervention.begin(), intervention.end(), '\n'));
      // In the intervention file the keyword sits on lines + 1, so its value "01" is on lines + 2.
      expected.push_back(program + ": warning: Orvane/intervention.txt line " + std::to_string(lines + 2) +
                         ": \"01\" starts with 0");
    }
    std::vector<std::string> lines;
    // Splits standard error into lines; an unterminated last line stops the test, which enforces
    // that each warning ends with a newline.
    for (std::size_t at = 0; at < with.err.size();) {
      const std::size_t end = with.err.find('\n', at);
      ASSERT_NE(end, std::string::npos) << with.err;
      lines.push_back(with.err.substr(at, end - at));
      at = end + 1;
    }
    ASSERT_EQ(lines.size(), expected.size()) << with.err;
    // rfind(expected, 0) == 0 is a prefix test, so a warning may carry more explanation after the
    // part checked, but the lines must come in this order.
    for (std::size_t k = 0; k < lines.size(); ++k) EXPECT_EQ(lines[k].rfind(expected[k], 0), 0u) << lines[k];
  }
}

// Neither file sets the simulations count in a form that is read, so it stays 0 and the run is
// refused; the warning about why must reach standard error first.
TEST(Warnings, ARefusalComesAfterTheWarningsThatExplainIt) {
  struct Case {
    const char* name;
    std::string baseline;
    std::string warning;  ///< part of the warning line that must come before the refusal
  };
  std::string misspelt = small_parameter_file();
  // 12 is the length of "#simulations", so exactly the keyword is misspelt and its value is no
  // longer read.
  misspelt.replace(misspelt.find("#simulations"), 12, "#simulatoins");
  const Case cases[] = {
      {"misspelt keyword", misspelt, "\"#simulatoins\""},
      {"carriage returns alone", "#seed\r7\r#simulations\r3\r", "carriage return alone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir work;
    install_inputs(example_inputs(), work.path());
    write_file(work / "Orvane" / "baseline.txt", c.baseline);
    const ProgramRun run = run_executable(Variant::kBaseline, work.path());
    EXPECT_EQ(run.status, 1);
    const std::size_t warning = run.err.find("orvane_bas: warning: Orvane/baseline.txt line ");
    const std::size_t refusal = run.err.find("orvane_bas: Orvane/baseline.txt: \"simulations\" is 0");
    ASSERT_NE(warning, std::string::npos) << run.err;
    ASSERT_NE(refusal, std::string::npos) << run.err;
    EXPECT_LT(warning, refusal) << run.err;
    EXPECT_NE(run.err.find(c.warning), std::string::npos) << run.err;
    // A refused run leaves no report behind.
    EXPECT_TRUE(files_in(work.path()).empty());
  }
}

TEST(Warnings, InfiniteProbabilitiesAreWarnedOfAndFollowTheExtendedFormat) {
  // Hospitalization and death both infinite: the death threshold inf / inf is NaN, below which no
  // draw lies, so everybody ill is hospitalized and nobody dies.
  std::string nine_inf;
  // 1e39 is past the largest float (about 3.4e38), so each of the nine entries is read as
  // infinity.
  for (int g = 0; g < 9; ++g) nine_inf += " 1e39";
  ScratchDir work;
  install_inputs(example_inputs(), work.path());
  write_file(work / "Orvane" / "baseline.txt",
             read_file(example_inputs() / "baseline.txt") + "\n#hospitalization-given-illness\n" + nine_inf +
                 "\n#death-given-illness\n" + nine_inf + "\n#simulations\n2\n");
  const ProgramRun run = run_in_process(Variant::kBaseline, work.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("\"1e39\" is beyond the range of a float and is read as infinity"),
            std::string::npos)
      << run.err;
  // Each simulation's line on standard output starts with its number and a tab; 2 simulations give
  // lines "1" and "2".
  for (const char* line : {"\n1\t", "\n2\t"}) {
    const std::size_t at = run.out.find(line);
    ASSERT_NE(at, std::string::npos) << run.out;
    // Cuts out that line from just after its leading newline up to the next newline.
    const std::string progress = run.out.substr(at + 1, run.out.find('\n', at + 1) - at - 1);
    EXPECT_TRUE(progress.ends_with("\t0.000000")) << "deaths in " << progress;
    // No middle field may read 0.000000, which would show nobody hospitalized.
    EXPECT_EQ(progress.find("\t0.000000\t"), std::string::npos) << "nobody hospitalized in " << progress;
  }
}

}  // namespace
}  // namespace orvane::testing
