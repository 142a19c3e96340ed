// Warnings about keyword files a user probably did not mean: each kind names the line and what was
// read, and never changes a value that is read.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "config/keyword_reader.hpp"
#include "config/parameters.hpp"
#include "config/text_stream.hpp"

namespace orvane {
namespace {

std::vector<KeywordWarning> warnings_of(const std::string& text, std::span<const KeywordEntry> table,
                                        Parameters* read = nullptr) {
  // A fresh record each call, so any field the text leaves unset keeps its default.
  Parameters p;
  std::vector<KeywordWarning> warnings;
  // The warning list is optional; the next test reads the same text without it to show the list
  // never changes a value.
  read_keyword_file(text_mode(text), table, p, &warnings);
  if (read != nullptr) *read = p;
  return warnings;
}

// One input that should give exactly one warning; words only has to occur somewhere inside the
// message.
struct WarningCase {
  const char* name;
  std::string text;
  int line;           ///< of the one warning expected
  std::string words;  ///< part of its message
};

TEST(KeywordWarnings, EachKindNamesItsLineAndWhatWasRead) {
  const std::vector<WarningCase> cases = {
      {"misspelt keyword, values go nowhere", "#seed\n3\n#latnt-period-prob-in-differenet-day\n0.3 0.5 0.2\n",
       3, "#latnt-period"},
      {"fewer values than the keyword takes",
       "#seed\n3\n#latent-period-prob-in-differenet-day\n0.3 0.5\n#phi\n1\n", 3, "takes 3 values but 2"},
      {"values cut by the end of the file", "#hospitalization-given-illness\n0.1 0.2", 1, "end of the file"},
      {"leading zero reads as octal", "#close-schools-length\n010\n", 2, "\"010\" starts with 0"},
      {"08 reads as 0 then 8", "#close-schools-length\n08\n", 2, "\"0\" starts with 0"},
      {"hexadecimal", "#close-schools-length\n0x10\n", 2, "read as 16"},
      {"exponent for an integer", "#initial-infectives\n1e1\n", 2, "followed by \"e\" is read as 1"},
      {"decimal point for an integer", "#initial-infectives\n2.5\n", 2, "followed by \".\" is read as 2"},
      {"beyond 32 bits wraps", "#initial-infectives\n4294967297\n", 2,
       "does not fit in 32 bits and is read as 1"},
      {"negative count", "#initial-infectives\n-5\n", 2, "is -5"},
      {"decimal comma", "#illness-incidence-to-close-schools\n0,05\n", 2, "decimal comma is read as 0"},
      {"exponent marker without digits", "#theta\n2e+x\n", 2, "no digit after the exponent"},
      {"infinite float", "#theta\n1e39\n", 2, "infinity"},
      {"negative infinite float", "#theta\n-1e39\n", 2, "minus infinity"},
      {"title longer than 49 characters", "#title\n" + std::string(60, 'T') + "\n#seed\n1\n", 2, "cut to"},
      {"keyword line right after the title keyword", "#title\n#seed\n1\n", 2, "\"#seed\" sets nothing"},
      {"carriage returns alone", "#seed\r5\r#close-schools-length\r3\r", 1, "carriage return"},
      {"empty file", "", 1, "empty"},
      {"no keyword at all", "just some text\n", 1, "changes nothing"},
      {"a NUL byte", std::string("#seed\n1\n\0\x01\x02", 11), 3, "NUL"},
      {"letter O typed for a zero", "#close-schools-length\n1O\n", 2,
       "\"1\" followed by the letter \"O\" is read as 1"},
      {"letter O inside a decimal", "#theta\n0.O5\n", 2, "\"0.\" followed by the letter \"O\" is read as 0"},
      {"letters after a whole number", "#initial-infectives\n3abc\n", 2, "is read as 3"},
  };
  for (const WarningCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto warnings = warnings_of(c.text, baseline_keyword_table());
    // A second warning fails the case, with the first message shown on failure.
    ASSERT_EQ(warnings.size(), 1u) << (warnings.empty() ? "" : warnings[0].message);
    EXPECT_EQ(warnings[0].line, c.line) << warnings[0].message;
    EXPECT_NE(warnings[0].message.find(c.words), std::string::npos) << warnings[0].message;
    // A line feed inside a message fails the case even when the expected words are found.
    EXPECT_EQ(warnings[0].message.find('\n'), std::string::npos);
  }
}

TEST(KeywordWarnings, ValuesReadAreTheSameWithAndWithoutTheList) {
  // The values below follow from where the reader stops: 0x10 is 16, 010 is octal 8, 4294967297
  // wraps to 1, 2e+x reads 2, 0,5 reads 0 and the 60-character title keeps 49.
  const std::string text =
      "#seed\n0x10\n#close-schools-length\n010\n#initial-infectives\n4294967297\n#theta\n2e+x\n#phi\n0,5\n"
      "#title\n" +
      std::string(60, 'T') + "\n#latent-period-prob-in-differenet-day\n0.3\n#simulations 2\n";
  Parameters with_list;
  const auto warnings = warnings_of(text, baseline_keyword_table(), &with_list);
  // At least 7 rather than an exact number: only the values checked below are pinned down.
  EXPECT_GE(warnings.size(), 7u);
  Parameters without_list;
  // No warning list here; the fields that follow must match the run that had one.
  read_keyword_file(text_mode(text), baseline_keyword_table(), without_list);
  EXPECT_EQ(with_list.seed, 16);
  EXPECT_EQ(with_list.close_schools_length, 8);
  EXPECT_EQ(with_list.initial_infectives, 1);
  EXPECT_EQ(with_list.theta, 2.0f);
  EXPECT_EQ(with_list.phi, 0.0f);
  EXPECT_EQ(with_list.title.size(), 49u);
  EXPECT_EQ(with_list.seed, without_list.seed);
  EXPECT_EQ(with_list.close_schools_length, without_list.close_schools_length);
  EXPECT_EQ(with_list.initial_infectives, without_list.initial_infectives);
  EXPECT_EQ(with_list.theta, without_list.theta);
  EXPECT_EQ(with_list.title, without_list.title);
  // Strictly increasing lines mean warnings come in file order, at most one per line.
  for (std::size_t k = 1; k < warnings.size(); ++k)
    EXPECT_LT(warnings[k - 1].line, warnings[k].line) << "one per line";
}

// Letters after a number end it without undoing it: "1O" keeps 1, "0.O5" keeps 0 because reading
// stops at the O, and "3abc" keeps 3, each with a warning.
TEST(KeywordWarnings, LettersAfterANumberLeaveTheValueAsRead) {
  Parameters p;
  const auto warnings = warnings_of("#close-schools-length\n1O\n#theta\n0.O5\n#initial-infectives\n3abc\n",
                                    baseline_keyword_table(), &p);
  EXPECT_EQ(warnings.size(), 3u);
  EXPECT_EQ(p.close_schools_length, 1);
  EXPECT_EQ(p.theta, 0.0f);
  EXPECT_EQ(p.initial_infectives, 3);
}

TEST(KeywordWarnings, AFewOfEachKindThenOneLineCountsTheRest) {
  std::string text;
  for (int i = 0; i < 100'000; ++i) text += "#no such keyword\n1\n";   // lines 1 to 200,000
  for (int i = 0; i < 7; ++i) text += "#close-schools-length\n010\n";  // octal on lines 200,002 to 200,014
  const auto warnings = warnings_of(text, baseline_keyword_table());
  // Five shown warnings of each kind plus one summary per kind gives 5 + 5 + 2 = 12, with both
  // summaries after all shown warnings.
  ASSERT_EQ(warnings.size(), 12u);
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(warnings[k].line, 2 * k + 1);
    EXPECT_NE(warnings[k].message.find("names no keyword"), std::string::npos);
    EXPECT_EQ(warnings[5 + k].line, 200'002 + 2 * k);
    EXPECT_NE(warnings[5 + k].message.find("octal"), std::string::npos);
  }
  // A summary sits on the line of the first warning it hides, the sixth of its kind: 2 × 5 + 1 =
  // 11 for unknown keywords and 200,002 + 2 × 5 = 200,012 for octal, hiding 100,000 − 5 = 99,995
  // and 7 − 5 = 2.
  EXPECT_EQ(warnings[10].line, 11);
  EXPECT_EQ(
      warnings[10].message,
      "99995 more warnings about \"#\" lines that name no keyword before values, from this line to line "
      "199999, not shown");
  EXPECT_EQ(warnings[11].line, 200'012);
  EXPECT_EQ(
      warnings[11].message,
      "2 more warnings about whole numbers written in hexadecimal or with a leading 0, from this line to "
      "line 200014, not shown");
}

TEST(KeywordWarnings, PlainFilesAndNotesBetweenKeywordsGiveNone) {
  // A "#" line of plain words between keywords, and CR LF line ends, give no warning.
  for (const std::string text : {"#seed\n7\n#title\nA town\n#theta\n0.5\n",
                                 "# ---- Run control ----\n#seed\n7\n# ---- next part ----\n#phi 0.2\n0.3\n",
                                 "#seed\r\n7\r\n#close-schools-length\r\n14\r\n"})
    EXPECT_TRUE(warnings_of(text, baseline_keyword_table()).empty()) << text;
  // Unlike a count, which warns at -5, a negative seed is accepted.
  EXPECT_TRUE(warnings_of("#seed\n-7\n", baseline_keyword_table()).empty()) << "any seed is a seed";
  // A keyword the intervention table names reads there without warning.
  EXPECT_TRUE(warnings_of("#vaccination-probability-2\n0.4\n", override_keyword_table()).empty());
}

TEST(NumberEdges, ExponentWithoutDigitsAndHexMarkerWithoutDigits) {
  Parameters p;
  // A marker with no digits after it adds nothing: 2e+x reads 2, 3E reads 3, and 0x and 0xg read 0
  // for an integer.
  read_keyword_file("#theta\n2e+x\n#phi\n3E\n#seed\n0x\n#close-schools-length\n0xg\n",
                    baseline_keyword_table(), p);
  EXPECT_EQ(p.theta, 2.0f);
  EXPECT_EQ(p.phi, 3.0f);
  EXPECT_EQ(p.seed, 0);
  EXPECT_EQ(p.close_schools_length, 0);
  // What follows the marker stays to be read: "2e-" then 5 is the next value.
  read_keyword_file("#latent-period-prob-in-differenet-day\n0.25e- 0.5 0.25\n", baseline_keyword_table(), p);
  EXPECT_EQ(p.latent_period_prob_in_differenet_day[0], 0.25f);
  EXPECT_EQ(p.latent_period_prob_in_differenet_day[1], 0.5f);
}

TEST(NumberEdges, VeryLongNumbersRoundAsTheirFullText) {
  // More digits than are kept: the dropped ones still decide the rounding.
  const std::string half_up = "16777217" + std::string(900, '0') + "1";  // just above a tie at 2^24 + 1
  const std::string tie = "16777217";
  Parameters p;
  // The e-901 moves the 901 digits after 16777217 behind the decimal point, giving
  // 16777217.000…01, above the tie only in a digit far past the kept precision.
  read_keyword_file("#theta\n" + tie + "\n#phi\n" + half_up + "e-901\n", baseline_keyword_table(), p);
  EXPECT_EQ(p.theta, 16777216.0f);  // a tie rounds to even
  EXPECT_EQ(p.phi, 16777218.0f);    // above the tie rounds up
  // 2000 zeros then 1 after the point is 10^-2001, and e2001 scales it back to exactly 1, so the
  // long run of zeros must not push the value to 0.
  read_keyword_file("#theta\n0." + std::string(2000, '0') + "1e2001\n", baseline_keyword_table(), p);
  EXPECT_EQ(p.theta, 1.0f);
}

}  // namespace
}  // namespace orvane
