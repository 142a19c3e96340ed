// Keyword files: the reading rules (substring keywords, line limits, the title line, the "%i" and
// "%f" conversions, text mode) and the keyword tables of the parameter and override files.

#include "config/keyword_reader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "config/parameters.hpp"
#include "config/text_stream.hpp"

namespace orvane {
namespace {

// Starts from default Parameters and passes the bytes through text_mode first, so CR LF cases take
// the same path as a file read in text mode.
Parameters read_baseline(const std::string& bytes) {
  Parameters p;
  read_keyword_file(text_mode(bytes), baseline_keyword_table(), p);
  return p;
}

std::string float_text(float v) {
  char buffer[48];
  // %a writes the float's exact value in hexadecimal, so two texts match only when the values are
  // equal, with no rounding in between.
  std::snprintf(buffer, sizeof buffer, "%a", static_cast<double>(v));
  return buffer;
}

/// Every value that a keyword of `table` can set, one text per keyword, floats exact.
std::vector<std::string> values_of(const Parameters& p, std::span<const KeywordEntry> table) {
  // Gives one string per keyword, in table order. Comparing two such vectors compares exactly the
  // fields a table can set, without an equality operator on Parameters.
  std::vector<std::string> out;
  for (const KeywordEntry& e : table) {
    std::string s = e.keyword + "=";
    const char* separator = "";
    switch (e.kind) {
      case ValueKind::kTitle:
        s += "[" + e.title(p) + "]";
        break;
      case ValueKind::kInt:
        // std::exchange returns the old separator and installs the comma, so only values after the
        // first get one. For example, {3, 4} gives "key=3,4".
        for (std::int32_t v : e.ints(p)) s.append(std::exchange(separator, ",")).append(std::to_string(v));
        break;
      case ValueKind::kFloat:
        for (float v : e.floats(p)) s.append(std::exchange(separator, ",")).append(float_text(v));
        break;
    }
    out.push_back(s);
  }
  return out;
}

std::vector<std::string> baseline_values(const Parameters& p) {
  return values_of(p, baseline_keyword_table());
}

// ---------------------------------------------------------------------------------------------

struct ReaderCase {
  // The name is shown in failure traces, the text is the whole keyword file, and check looks at
  // the Parameters read from it.
  const char* name;
  std::string text;
  std::function<void(const Parameters&)> check;
};

// The title limit is 48 characters: a 48-character line keeps its line feed, and a 49-character
// one is cut before it.
const std::string kA48(48, 'A');
const std::string kA49(49, 'A');

// Each case reads one file into default Parameters, so any field it does not set must still be
// zero.
std::vector<ReaderCase> reader_cases() {
  return {
      // Keywords are found anywhere inside a "#" line, first in table order.
      {"a comment naming a keyword is that keyword", "#the seed used below\n42\n",
       [](const Parameters& p) { EXPECT_EQ(p.seed, 42); }},
      {"phi inside another word", "#graphics settings\n0.75\n",
       [](const Parameters& p) {
         // "graphics" contains "phi", so the value goes to phi even though no whole word names it.
         EXPECT_EQ(p.phi, 0.75f);
         EXPECT_EQ(p.theta, 0.0f);
       }},
      {"two keywords on a line: the earlier in table order", "#seed and simulations\n9\n",
       [](const Parameters& p) {
         // Both keywords occur in the line; seed comes first in the table, so seed takes the value
         // and simulations stays 0.
         EXPECT_EQ(p.seed, 9);
         EXPECT_EQ(p.simulations, 0);
       }},
      {"table order, not line order", "#simulations, then seed\n4\n",
       [](const Parameters& p) {
         // simulations comes first in the line, but seed still wins because it comes first in the
         // table.
         EXPECT_EQ(p.seed, 4);
         EXPECT_EQ(p.simulations, 0);
       }},
      {"a number on the keyword line is keyword text", "#seed 5\n#title\nTown\n",
       [](const Parameters& p) {
         // The "5" on the keyword line is not a value, and the next line is already the title
         // keyword, so seed never gets one.
         EXPECT_EQ(p.seed, 0);
         EXPECT_EQ(p.title, "Town\n");
       }},
      {"a comment line and text before the first keyword", "seed 5\n# just a remark\n5\n#simulations\n3\n",
       [](const Parameters& p) {
         // "seed 5" before any '#' is ignored, and "# just a remark" names no keyword, so the 5
         // after it goes nowhere.
         EXPECT_EQ(p.seed, 0);
         EXPECT_EQ(p.simulations, 3);
       }},
      {"fewer values than the keyword takes",
       "#latent-period-prob-in-differenet-day\n0.1 0.1 0.9\n"
       "#latent-period-prob-in-differenet-day\n0.25 0.5\n#seed\n3\n",
       [](const Parameters& p) {
         // The second occurrence overwrites only the two values it has. The third element keeps
         // 0.9 from the first occurrence, and reading ends at "#seed".
         EXPECT_EQ(p.latent_period_prob_in_differenet_day[0], 0.25f);
         EXPECT_EQ(p.latent_period_prob_in_differenet_day[1], 0.5f);
         EXPECT_EQ(p.latent_period_prob_in_differenet_day[2], 0.9f);
         EXPECT_EQ(p.seed, 3);
       }},
      {"a # inside a value line starts a keyword", "#hospitalization-given-illness\n0.1 0.2 #seed\n6\n",
       [](const Parameters& p) {
         // Age-group lists fill from index 1. The '#' in the middle of the value line ends this
         // keyword, and "seed" after it is read as a new keyword line.
         EXPECT_EQ(p.hospitalization_given_illness[1], 0.1f);
         EXPECT_EQ(p.hospitalization_given_illness[2], 0.2f);
         EXPECT_EQ(p.hospitalization_given_illness[3], 0.0f);
         EXPECT_EQ(p.seed, 6);
       }},
      {"values spread over lines",
       "#hospitalization-given-illness\n0.1 0.2\n0.3\n\n  0.4\t0.5 0.6\n0.7\n0.8\n\n\n0.9\n",
       [](const Parameters& p) {
         // Index 0 stays untouched. The nine values are gathered across blank lines, tabs and
         // leading spaces until the keyword's count is met.
         EXPECT_EQ(p.hospitalization_given_illness[0], 0.0f);
         const float expected[] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f};
         for (int g = 1; g <= 9; ++g) EXPECT_EQ(p.hospitalization_given_illness[g], expected[g - 1]) << g;
       }},
      {"later occurrences win", "#seed\n1\n#simulations\n2\n#seed\n3\n",
       [](const Parameters& p) {
         // The second #seed overwrites the first, while simulations, given once between them,
         // keeps its value.
         EXPECT_EQ(p.seed, 3);
         EXPECT_EQ(p.simulations, 2);
       }},
      {"a # as the last character", "#simulations\n3\n#",
       [](const Parameters& p) { EXPECT_EQ(p.simulations, 3); }},
      {"a keyword as the last line", "#simulations\n3\n#seed",
       [](const Parameters& p) {
         // A keyword on the last line with nothing after it changes nothing.
         EXPECT_EQ(p.simulations, 3);
         EXPECT_EQ(p.seed, 0);
       }},

      // "%i": sign, octal, hexadecimal; a conversion stops at the first character it cannot use.
      {"octal", "#seed\n010\n", [](const Parameters& p) { EXPECT_EQ(p.seed, 8); }},
      {"hexadecimal", "#seed\n0x10\n", [](const Parameters& p) { EXPECT_EQ(p.seed, 16); }},
      {"hexadecimal, upper case", "#seed\n0X1f\n", [](const Parameters& p) { EXPECT_EQ(p.seed, 31); }},
      {"signs", "#seed\n-12\n#simulations\n+7\n",
       [](const Parameters& p) {
         // %i accepts a leading + or - sign. Octal 010 reads as 8 and hexadecimal 0x10 as 16.
         EXPECT_EQ(p.seed, -12);
         EXPECT_EQ(p.simulations, 7);
       }},
      {"a seed above 2^31 keeps its 32-bit pattern", "#seed\n4294967295\n",
       [](const Parameters& p) { EXPECT_EQ(p.seed, -1); }},
      {"at the end of the file", "#seed\n \t\n12", [](const Parameters& p) { EXPECT_EQ(p.seed, 12); }},
      {"08 is 0, then 8", "#daycare-contact-rate\n08\n",
       [](const Parameters& p) {
         // The leading 0 starts an octal number and 8 is no octal digit, so the first conversion
         // reads 0 and stops. The next conversion then reads 8.
         EXPECT_EQ(p.daycare_contact_rate, (Pair<std::int32_t>{0, 8}));
       }},
      {"2.5 is 2 and ends the keyword", "#daycare-contact-rate\n3 4\n#daycare-contact-rate\n2.5 9\n",
       [](const Parameters& p) {
         // The second occurrence reads 2 and stops at '.', which no conversion can use. That ends
         // the keyword, so the pair's second value keeps 4 from the first occurrence, and the 9 is
         // never read.
         EXPECT_EQ(p.daycare_contact_rate, (Pair<std::int32_t>{2, 4}));
       }},
      {"a sign without digits reads nothing", "#seed\n7\n#seed\n-x 5\n",
       [](const Parameters& p) { EXPECT_EQ(p.seed, 7); }},

      // "%f": single precision, rounded once.
      {"float forms",
       "#theta\n2.5e-1\n#phi\n-.5\n#face-mask-effectiveness\n1E2\n#show-illness-fraction\n5.\n",
       [](const Parameters& p) {
         // Exponent, leading-point, upper-case E and trailing-point forms are all accepted.
         EXPECT_EQ(p.theta, 0.25f);
         EXPECT_EQ(p.phi, -0.5f);
         EXPECT_EQ(p.face_mask_effectiveness, 100.0f);
         EXPECT_EQ(p.show_illness_fraction, 5.0f);
       }},
      {"an integer as a float", "#theta\n7\n", [](const Parameters& p) { EXPECT_EQ(p.theta, 7.0f); }},
      {"rounded once to single precision", "#theta\n1.00000005960464477539062500001\n#phi\n0.1\n",
       [](const Parameters& p) {
         // Through double the value would land on the tie 1 + 2^-24 and then round to 1.
         EXPECT_EQ(p.theta, std::nextafter(1.0f, 2.0f));
         // The text rounds straight to the float nearest 0.1, so it equals the literal 0.1f.
         EXPECT_EQ(p.phi, 0.1f);
       }},
      {"a lone point is no number", "#theta\n.\n#phi\n2\n",
       [](const Parameters& p) {
         // A lone point reads nothing and leaves theta at 0, and the next keyword still reads
         // normally.
         EXPECT_EQ(p.theta, 0.0f);
         EXPECT_EQ(p.phi, 2.0f);
       }},

      // The title line.
      {"a # inside a title", "#title\nTown #seed\n5\n",
       [](const Parameters& p) {
         // The title line is taken whole, '#' included, so "seed" on it is no keyword and the 5
         // after it goes nowhere.
         EXPECT_EQ(p.title, "Town #seed\n");
         EXPECT_EQ(p.seed, 0);
       }},
      {"a title of 48 characters keeps its line feed", "#title\n" + kA48 + "\n",
       [](const Parameters& p) { EXPECT_EQ(p.title, kA48 + "\n"); }},
      {"a title line of 49 characters loses its line feed", "#title\n" + kA49 + "\n#seed\n1\n",
       [](const Parameters& p) {
         // The 49th character fills the title, so the line feed is left behind; the next line is
         // still seen as the seed keyword.
         EXPECT_EQ(p.title, kA49);
         EXPECT_EQ(p.seed, 1);
       }},
      {"the rest of a long title line is text", "#title\n" + kA49 + "BBB#seed\n7\n",
       [](const Parameters& p) {
         // Past the 49 characters, "BBB#seed" is scanned as ordinary text, where the '#' starts
         // the seed keyword, so seed is 7.
         EXPECT_EQ(p.title, kA49);
         EXPECT_EQ(p.seed, 7);
       }},
      {"an empty title line", "#title\nOld\n#title\n\n#seed\n2\n",
       [](const Parameters& p) {
         // An empty title line still replaces the earlier title, leaving just the line feed.
         EXPECT_EQ(p.title, "\n");
         EXPECT_EQ(p.seed, 2);
       }},
      {"title as the last line", "#title\nOld\n#title",
       [](const Parameters& p) { EXPECT_EQ(p.title, "Old\n"); }},
      {"title as the last line with its line feed", "#title\nOld\n#title\n",
       [](const Parameters& p) { EXPECT_EQ(p.title, "Old\n"); }},
      {"a title without line feed at the end", "#title\nLast",
       [](const Parameters& p) { EXPECT_EQ(p.title, "Last"); }},

      // The keyword line: 69 characters after the "#".
      {"characters after the 69th are value text", "#seed" + std::string(65, 'x') + "21\n",
       [](const Parameters& p) { EXPECT_EQ(p.seed, 21); }},
      {"a keyword after the 69th character is not seen", "#" + std::string(69, 'x') + "seed\n5\n",
       [](const Parameters& p) { EXPECT_EQ(p.seed, 0); }},
      {"a # after the 69th character starts a keyword", "#" + std::string(69, 'x') + "#seed\n4\n",
       [](const Parameters& p) { EXPECT_EQ(p.seed, 4); }},
      {"a keyword line of exactly 69 characters", "#seed" + std::string(64, 'x') + "\n13\n",
       [](const Parameters& p) { EXPECT_EQ(p.seed, 13); }},

      // Text mode: CR LF is one LF before any limit is counted; a lone CR stays.
      {"CR LF keyword file", "#title\r\nTown\r\n#seed\r\n5\r\n#theta\r\n0.5\r\n",
       [](const Parameters& p) {
         // CR LF becomes LF before reading, so the title ends in a bare line feed and the numbers
         // carry no stray CR.
         EXPECT_EQ(p.title, "Town\n");
         EXPECT_EQ(p.seed, 5);
         EXPECT_EQ(p.theta, 0.5f);
       }},
      {"CR LF: a 48-character title keeps its line feed", "#title\r\n" + kA48 + "\r\n#seed\r\n3\r\n",
       [](const Parameters& p) {
         // Conversion happens before the 48-character limit is counted, so the CR does not push
         // the title past it.
         EXPECT_EQ(p.title, kA48 + "\n");
         EXPECT_EQ(p.seed, 3);
       }},
      {"a lone CR stays in the title", "#title\nA\rB\n",
       [](const Parameters& p) { EXPECT_EQ(p.title, "A\rB\n"); }},

      // Where the values of some keywords go.
      {"matrix keywords: row, then column",
       "#household-contact-rate-2-4\n0.5 0.25\n#community-contact-rate-1-5\n3 4\n#household-duration-3-3\n5 "
       "6\n"
       "#community-duration-4-5\n9 8\n#trans-prob-4-1\n0.7\n",
       [](const Parameters& p) {
         // Only the named cell is filled: [4][2] stays zero, so the matrix is not mirrored.
         EXPECT_EQ(p.household_contact_rate[2][4], (Pair<float>{0.5f, 0.25f}));
         EXPECT_EQ(p.household_contact_rate[4][2], (Pair<float>{0.0f, 0.0f}));
         EXPECT_EQ(p.community_contact_rate[1][5], (Pair<std::int32_t>{3, 4}));
         EXPECT_EQ(p.household_duration[3][3], (Pair<std::int32_t>{5, 6}));
         EXPECT_EQ(p.community_duration[4][5], (Pair<std::int32_t>{9, 8}));
         EXPECT_EQ(p.trans_prob[4][1], 0.7f);
         EXPECT_EQ(p.trans_prob[1][4], 0.0f);
       }},
      {"age-group lists start at index 1",
       "#death-given-illness\n1 2 3 4 5 6 7 8 9 10\n#vaccination-probability-5\n0.5\n",
       [](const Parameters& p) {
         // Indexes 1 to 9 get the first nine values, and index 0 is never written.
         EXPECT_EQ(p.death_given_illness[0], 0.0f);
         for (int g = 1; g <= 9; ++g) EXPECT_EQ(p.death_given_illness[g], static_cast<float>(g));
         EXPECT_EQ(p.vaccination_probability[5], 0.5f);
         EXPECT_EQ(p.vaccination_probability[4], 0.0f);
       }},
      {"pairs: weekday first",
       "#nurs-fam-duration\n10 20\n#infectious-period-prob-in-differenet-day\n0.1 0.2 0.3 0.4\n",
       [](const Parameters& p) {
         // A pair takes its values in the order given, and a four-value array fills in order from
         // index 0.
         EXPECT_EQ(p.nurs_fam_duration, (Pair<std::int32_t>{10, 20}));
         EXPECT_EQ(p.infectious_period_prob_in_differenet_day,
                   (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}));
       }},
  };
}

TEST(KeywordReader, Cases) {
  // SCOPED_TRACE names the failing case among the many that share this loop.
  for (const ReaderCase& c : reader_cases()) {
    SCOPED_TRACE(c.name);
    c.check(read_baseline(c.text));
  }
}

TEST(KeywordReader, FilesWithoutKeywordsLeaveEverythingZero) {
  // The reference is every table value of default Parameters.
  const std::vector<std::string> zero = baseline_values(Parameters{});
  // None of these texts has a '#', and a keyword is recognised only after one, so nothing may
  // change.
  for (const std::string text : {"", "seed 5\nsimulations 3\n0.5 0.5\n", "\n\n\r\n", "title\nTown\n"}) {
    const Parameters p = read_baseline(text);
    EXPECT_EQ(baseline_values(p), zero) << text;
    EXPECT_EQ(p.title, "");
  }
}

TEST(KeywordReader, EveryKeywordReachesOnlyItsOwnFields) {
  // Written alone on its line, each keyword of each table must be matched by itself (no earlier
  // keyword of the table occurs inside it) and fill exactly its own values.
  for (const auto& table : {baseline_keyword_table(), override_keyword_table()}) {
    const std::vector<std::string> zero = values_of(Parameters{}, table);
    for (std::size_t k = 0; k < table.size(); ++k) {
      const KeywordEntry& e = table[k];
      std::string text = "#" + e.keyword + "\n";
      // Values differ by position: ints 11, 21, 31 and so on, floats 1.25, 2.25 and so on, all
      // exact in float. A shifted or dropped value would fail the checks below.
      for (int v = 1; v <= e.count; ++v) {
        if (e.kind == ValueKind::kTitle) {
          text += "Some title\n";
        } else if (e.kind == ValueKind::kInt) {
          text += std::to_string(10 * v + 1) + " ";
        } else {
          text += std::to_string(v) + ".25 ";
        }
      }
      Parameters p;
      read_keyword_file(text_mode(text), table, p);
      const std::vector<std::string> values = values_of(p, table);
      for (std::size_t j = 0; j < table.size(); ++j) {
        // Only the keyword's own entry may differ from its zero text; a change to any other entry
        // means the keyword reached another field.
        if (j == k) {
          EXPECT_NE(values[j], zero[j]) << e.keyword << " was not read";
        } else {
          EXPECT_EQ(values[j], zero[j]) << e.keyword << " changed " << table[j].keyword;
        }
      }
      switch (e.kind) {
        case ValueKind::kInt:
          // Checks that each value lands in its own position, not merely that something changed.
          for (int v = 1; v <= e.count; ++v) EXPECT_EQ(e.ints(p)[v - 1], 10 * v + 1) << e.keyword;
          break;
        case ValueKind::kFloat:
          for (int v = 1; v <= e.count; ++v) EXPECT_EQ(e.floats(p)[v - 1], v + 0.25f) << e.keyword;
          break;
        case ValueKind::kTitle:
          EXPECT_EQ(e.title(p), "Some title\n");
          break;
      }
    }
  }
}

std::vector<std::string> keywords_of(std::span<const KeywordEntry> table) {
  std::vector<std::string> out;
  for (const KeywordEntry& e : table) out.push_back(e.keyword);
  return out;
}

TEST(KeywordTables, BaselineTableOrder) {
  // The 39 named keywords come first; the matrix, duration and vaccination keywords are added
  // below.
  std::vector<std::string> expected = {"seed",
                                       "title",
                                       "simulations",
                                       "latent-period-prob-in-differenet-day",
                                       "infectious-period-prob-in-differenet-day",
                                       "hospitalization-given-illness",
                                       "death-given-illness",
                                       "initial-infectives",
                                       "theta",
                                       "phi",
                                       "close-schools-length",
                                       "illness-incidence-to-close-schools",
                                       "send-ill-home-if-ill-person-in-household",
                                       "days-before-send-ill-home",
                                       "send-children-home-if-ill-person-in-household",
                                       "days-before-send-children-home",
                                       "send-all-hh-home-if-ill-person-in-household",
                                       "days-before-send-all-hh-home",
                                       "face-masks-intervention",
                                       "days-after-symptoms-to-wear",
                                       "face-masks-compliance",
                                       "nursing-home-household-members-reduce-duration",
                                       "nursing-home-duration-reduction",
                                       "face-mask-effectiveness",
                                       "withdrawal-fraction-children",
                                       "withdrawal-fraction-adults",
                                       "infec-days-before-withdraw",
                                       "withdrawn-home-contact-duration-percentage",
                                       "show-illness-fraction",
                                       "infectiousness-factor-when-not-ill",
                                       "daycare-contact-rate",
                                       "elementary-school-contact-rate",
                                       "middle-school-contact-rate",
                                       "high-school-contact-rate",
                                       "workplace-contact-rate",
                                       "nursing-contact-rate",
                                       "nurs-work-contact-rate",
                                       "nurs-fam-contact-rate",
                                       "hosp-fam-contact-rate"};
  // Rows 1..5, columns from 5 down to the row.
  const auto upper = [&expected](const std::string& stem) {
    // Each stem gives 15 keywords, row by row: 1-5 down to 1-1, then 2-5 down to 2-2, and so on to
    // 5-5.
    for (int i = 1; i <= 5; ++i)
      for (int j = 5; j >= i; --j) expected.push_back(stem + std::to_string(i) + "-" + std::to_string(j));
  };
  upper("household-contact-rate-");
  upper("community-contact-rate-");
  // trans-prob is a full 4 by 4 matrix in row order, which makes 16 keywords.
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j)
      expected.push_back("trans-prob-" + std::to_string(i) + "-" + std::to_string(j));
  for (const char* k : {"daycare-duration", "elementary-school-duration", "middle-school-duration",
                        "high-school-duration", "workplace-duration", "nursing-duration",
                        "nurs-work-duration", "nurs-fam-duration", "hosp-fam-duration"})
    expected.push_back(k);
  upper("household-duration-");
  upper("community-duration-");
  for (int c = 1; c <= 5; ++c) expected.push_back("vaccination-probability-" + std::to_string(c));

  const std::span<const KeywordEntry> table = baseline_keyword_table();
  // 39 named, 15 household, 15 community, 16 trans-prob, 9 durations, 15 household-duration, 15
  // community-duration and 5 vaccination keywords give 129.
  ASSERT_EQ(table.size(), 129u);
  EXPECT_EQ(keywords_of(table), expected);
  // Spot checks against the numbered rows of the table.
  EXPECT_EQ(table[39].keyword, "household-contact-rate-1-5");
  EXPECT_EQ(table[43].keyword, "household-contact-rate-1-1");
  EXPECT_EQ(table[53].keyword, "household-contact-rate-5-5");
  // trans-prob starts after the two 15-keyword stems at 39 + 30 = 69; the durations start 16 later
  // at 85, and household-duration 9 after that at 94.
  EXPECT_EQ(table[69].keyword, "trans-prob-1-1");
  EXPECT_EQ(table[85].keyword, "daycare-duration");
  EXPECT_EQ(table[94].keyword, "household-duration-1-5");
  EXPECT_EQ(table[128].keyword, "vaccination-probability-5");
}

TEST(KeywordTables, OverrideTableOrder) {
  // The override table has 11 keywords; seed, vaccination-probability-5 and the other
  // parameter-file keywords are missing from it.
  EXPECT_EQ(
      keywords_of(override_keyword_table()),
      (std::vector<std::string>{"title", "close-schools-length", "illness-incidence-to-close-schools",
                                "send-ill-home-if-ill-person-in-household", "days-before-send-ill-home",
                                "send-all-hh-home-if-ill-person-in-household", "days-before-send-all-hh-home",
                                "vaccination-probability-1", "vaccination-probability-2",
                                "vaccination-probability-3", "vaccination-probability-4"}));
}

// ---------------------------------------------------------------------------------------------
// The override file, read after the parameter file.

TEST(OverrideFile, ChangesOnlyTheFieldsItNames) {
  // The base also sets fields the override table cannot name, so any change to them would show in
  // the comparison.
  const std::string base_text =
      "#title\nBase\n#close-schools-length\n5\n#illness-incidence-to-close-schools\n0.05\n"
      "#send-children-home-if-ill-person-in-household\n0.7\n#days-before-send-children-home\n2\n"
      "#face-masks-intervention\n1\n#withdrawal-fraction-children\n0.3\n#seed\n99\n"
      "#vaccination-probability-1\n0.1\n#vaccination-probability-2\n0.2\n#vaccination-probability-3\n0.3\n"
      "#vaccination-probability-4\n0.4\n#vaccination-probability-5\n0.5\n";
  const Parameters base = read_baseline(base_text);
  // Makes sure the base file was read before the override cases build on it.
  ASSERT_EQ(base.vaccination_probability[5], 0.5f);

  struct Case {
    const char* name;
    std::string text;
    std::function<void(Parameters&)> expected_change;
  };
  // Each case gives the edit it should make to a copy of the base; anything else must stay as the
  // base has it.
  const Case cases[] = {
      {"no keyword at all", "nothing here 1 2 3\n0.9\n", [](Parameters&) {}},
      {"vaccination of class 2 only", "#vaccination-probability-2\n0.9\n",
       [](Parameters& p) { p.vaccination_probability[2] = 0.9f; }},
      {"keywords of the parameter file only are comments",
       "#vaccination-probability-5\n0.95\n#send-children-home-if-ill-person-in-household\n0.01\n"
       "#days-before-send-children-home\n9\n#face-masks-intervention\n0\n#withdrawal-fraction-children\n1\n#"
       "seed\n1\n",
       [](Parameters&) {}},
      {"title", "#title\nOverride\n", [](Parameters& p) { p.title = "Override\n"; }},
      {"a comment containing title", "# the title of this scenario follows\nScenario B\n",
       [](Parameters& p) { p.title = "Scenario B\n"; }},
      {"the school and household measures",
       "#close-schools-length\n14\n#illness-incidence-to-close-schools\n0.02\n"
       "#send-ill-home-if-ill-person-in-household\n0.6\n#days-before-send-ill-home\n1\n"
       "#send-all-hh-home-if-ill-person-in-household\n0.4\n#days-before-send-all-hh-home\n3\n",
       [](Parameters& p) {
         p.close_schools_length = 14;
         p.illness_incidence_to_close_schools = 0.02f;
         p.send_ill_home_if_ill_person_in_household = 0.6f;
         p.days_before_send_ill_home = 1;
         p.send_all_hh_home_if_ill_person_in_household = 0.4f;
         p.days_before_send_all_hh_home = 3;
       }},
      {"a keyword without a value keeps the parameter file's value",
       "#close-schools-length\nsoon\n#vaccination-probability-1\n0.6\n0.7\n",
       [](Parameters& p) { p.vaccination_probability[1] = 0.6f; }},
      {"later occurrences win", "#vaccination-probability-3\n0.6\n#vaccination-probability-3\n0.65\n",
       [](Parameters& p) { p.vaccination_probability[3] = 0.65f; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parameters actual = base;
    read_keyword_file(text_mode(c.text), override_keyword_table(), actual);
    Parameters expected = base;
    c.expected_change(expected);
    // The comparison uses the baseline table, so every field the parameter file can set is
    // checked, not only those the override table names.
    EXPECT_EQ(baseline_values(actual), baseline_values(expected));
  }
}

// ---------------------------------------------------------------------------------------------

TEST(TextMode, OnlyCarriageReturnLineFeedPairsChange) {
  // Only a CR directly followed by LF collapses: in "\r\r\n" the first CR stays, and "\n\r" is
  // left unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},     {"a\r\nb", "a\nb"},   {"a\rb", "a\rb"}, {"a\r\r\nb", "a\r\nb"},
      {"\r", "\r"}, {"\r\n\r\n", "\n\n"}, {"\n\r", "\n\r"}, {"x\r\n", "x\n"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(text_mode(in), out);
}

}  // namespace
}  // namespace orvane
