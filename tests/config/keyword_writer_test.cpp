// The canonical keyword file: whatever a record holds, the file written from it reads back to the same
// fields, bit for bit, into a record that held anything else.

#include "config/keyword_writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/keyword_reader.hpp"
#include "config/keyword_table.hpp"
#include "config/parameters.hpp"
#include "config/text_stream.hpp"
#include "support/test_support.hpp"

namespace orvane {
namespace {

namespace fs = std::filesystem;

/// Random values for every field a table names; floats are any bit pattern but NaN.
class RandomFields {
 public:
  explicit RandomFields(std::uint32_t seed) : gen_(seed) {}

  std::int32_t any_int() {
    using Limits = std::numeric_limits<std::int32_t>;
    static constexpr std::int32_t kSpecial[] = {0, 1, -1, 7, 8, 10, Limits::min(), Limits::max()};
    if (gen_() % 4 == 0) return kSpecial[gen_() % std::size(kSpecial)];
    return static_cast<std::int32_t>(gen_());
  }

  float any_float() {
    static constexpr float kInf = std::numeric_limits<float>::infinity();
    static const float kSpecial[] = {0.0f,
                                     -0.0f,
                                     kInf,
                                     -kInf,
                                     std::numeric_limits<float>::denorm_min(),
                                     std::numeric_limits<float>::min(),
                                     std::numeric_limits<float>::max(),
                                     -std::numeric_limits<float>::max(),
                                     0.1f,
                                     1e-38f,
                                     3.4e38f,
                                     16777217.0f};
    if (gen_() % 4 == 0) return kSpecial[gen_() % std::size(kSpecial)];
    for (;;) {
      const float v = std::bit_cast<float>(static_cast<std::uint32_t>(gen_()));
      if (!std::isnan(v)) return v;
    }
  }

  /// A title the reader can give: 1 to 49 characters, ending in its line feed or not.
  std::string any_title() {
    // Characters that matter to the reader, and a few that do not.
    static constexpr char kAlphabet[] = {'a', 'Z', ' ', '#', '\r', '\0', '\t', '0', '-', '\xff', '\x7f'};
    const std::size_t length = 1 + gen_() % 49;
    std::string title;
    for (std::size_t k = 0; k < length; ++k) title.push_back(kAlphabet[gen_() % std::size(kAlphabet)]);
    if (length < 49 && gen_() % 2 == 0) title.push_back('\n');
    return title;
  }

  void fill(Parameters& p, std::span<const KeywordEntry> table) {
    for (const KeywordEntry& e : table) {
      if (e.kind == ValueKind::kTitle) e.title(p) = any_title();
      for (std::int32_t& v : e.ints(p)) v = any_int();
      for (float& v : e.floats(p)) v = any_float();
    }
  }

 private:
  std::mt19937 gen_;
};

Parameters read_into(Parameters p, const std::string& file_bytes, KeywordFile file) {
  read_keyword_file(text_mode(file_bytes), keyword_table(file), p);
  return p;
}

/// A record whose every field, named by a keyword or not, holds a value no file in these tests gives.
Parameters junk(std::uint32_t seed) {
  Parameters p;
  RandomFields random(seed);
  random.fill(p, baseline_keyword_table());
  p.hospitalization_given_illness[0] = 12345.0f;
  p.vaccination_probability[0] = -2.0f;
  p.household_contact_rate[6][6] = {3.0f, 4.0f};
  return p;
}

/// `into` with the fields `table` names taken from `from`.
Parameters with_fields(Parameters into, const Parameters& from, std::span<const KeywordEntry> table) {
  for (const KeywordEntry& e : table) {
    if (e.kind == ValueKind::kTitle) e.title(into) = e.title(from);
    std::ranges::copy(e.ints(from), e.ints(into).begin());
    std::ranges::copy(e.floats(from), e.floats(into).begin());
  }
  return into;
}

/// Writes `p`, reads the file into a junk record and expects exactly the fields of the file's table
/// from `p`, every other field untouched.
void expect_round_trip(const Parameters& p, KeywordFile file, std::uint32_t junk_seed) {
  const std::string text = write_keyword_file(p, file);
  const Parameters before = junk(junk_seed);
  Parameters expected = with_fields(before, p, keyword_table(file));
  if (p.title.empty()) expected.title = before.title;  // no line reads as an empty title
  const Parameters after = read_into(before, text, file);
  EXPECT_EQ(first_difference(after, expected, baseline_keyword_table()), std::nullopt) << text;
  EXPECT_EQ(after.hospitalization_given_illness[0], 12345.0f);
  EXPECT_EQ(after.household_contact_rate[6][6], (Pair<float>{3.0f, 4.0f}));
  // Written again, the record read back gives the same file.
  if (!p.title.empty()) {
    EXPECT_EQ(write_keyword_file(after, file), text);
  }
}

std::vector<fs::path> keyword_files() {
  const fs::path tests = orvane::testing::test_data_dir();
  std::vector<fs::path> files = {tests.parent_path() / "examples/town/Orvane/baseline.txt",
                                 tests.parent_path() / "examples/town/Orvane/intervention.txt"};
  for (const fs::path& root : {tests / "e2e/goldens", tests / "e2e/fixtures"})
    for (const auto& run : fs::directory_iterator(root))
      for (const char* name : {"baseline.txt", "intervention.txt"})
        if (fs::exists(run.path() / "Orvane" / name)) files.push_back(run.path() / "Orvane" / name);
  return files;
}

TEST(KeywordWriter, ExampleAndReferenceFilesReadBackExactly) {
  const std::vector<fs::path> files = keyword_files();
  ASSERT_GE(files.size(), 8u);
  std::uint32_t seed = 1;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.string());
    const KeywordFile file =
        path.filename() == "baseline.txt" ? KeywordFile::kBaseline : KeywordFile::kIntervention;
    const Parameters p = read_into(Parameters{}, orvane::testing::read_file(path), file);
    expect_round_trip(p, file, ++seed);
    // The programs read the written file into a fresh record (after the parameter file for the
    // intervention file): the whole record comes back.
    EXPECT_EQ(first_difference(read_into(Parameters{}, write_keyword_file(p, file), file), p,
                               baseline_keyword_table()),
              std::nullopt);
  }
}

TEST(KeywordWriter, RandomRecordsReadBackExactly) {
  RandomFields random(2024);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Parameters p;
    random.fill(p, baseline_keyword_table());
    expect_round_trip(p, KeywordFile::kBaseline, 1000u + static_cast<std::uint32_t>(round));
    expect_round_trip(p, KeywordFile::kIntervention, 5000u + static_cast<std::uint32_t>(round));
    if (::testing::Test::HasFailure()) break;  // one failing record says enough
  }
}

TEST(KeywordWriter, TitlesAtTheLimits) {
  const std::string a48(48, 'A'), a49(49, 'A');
  const std::string titles[] = {
      "x",
      "x\n",
      a48,
      a48 + "\n",
      a49,
      "\n",
      "ends in CR\r",
      "CR LF\r\n",
      a48 + "\r",
      "#seed\n",
      "#title",
      "\r\r\n",
      std::string("nul\0inside", 10),
  };
  for (const std::string& title : titles) {
    SCOPED_TRACE("title [" + title + "]");
    Parameters p;
    p.title = title;
    p.seed = 17;
    expect_round_trip(p, KeywordFile::kBaseline, 3);
    expect_round_trip(p, KeywordFile::kIntervention, 4);
  }
}

TEST(KeywordWriter, EmptyTitleWritesNoTitleLine) {
  Parameters p;
  p.seed = 5;
  const std::string text = write_keyword_file(p, KeywordFile::kBaseline);
  EXPECT_EQ(text.find("title"), std::string::npos);
  EXPECT_EQ(read_into(Parameters{}, text, KeywordFile::kBaseline).title, "");
  EXPECT_EQ(read_into(Parameters{}, text, KeywordFile::kBaseline).seed, 5);
}

TEST(KeywordWriter, InfinityReadFromAFileWritesBackAsInfinity) {
  const Parameters p = read_into(Parameters{}, "#theta\n1e40\n#phi\n-5e38\n", KeywordFile::kBaseline);
  ASSERT_EQ(p.theta, std::numeric_limits<float>::infinity());
  ASSERT_EQ(p.phi, -std::numeric_limits<float>::infinity());
  const Parameters back =
      read_into(junk(9), write_keyword_file(p, KeywordFile::kBaseline), KeywordFile::kBaseline);
  EXPECT_EQ(back.theta, p.theta);
  EXPECT_EQ(back.phi, p.phi);
}

TEST(KeywordWriter, WritesPlainDecimalsOnlyAndEveryKeywordOnItsOwnLine) {
  Parameters p;
  p.seed = 8;  // "010" would read as 8 too, but "08" would not
  p.simulations = -2147483647 - 1;
  p.theta = 0.1f;
  p.vaccination_probability[4] = 0.25f;
  const std::string text = write_keyword_file(p, KeywordFile::kIntervention);
  EXPECT_EQ(text.find("seed"), std::string::npos) << "a keyword the table does not name";
  EXPECT_NE(text.find("#vaccination-probability-4\n0.25\n"), std::string::npos) << text;
  const std::string base = write_keyword_file(p, KeywordFile::kBaseline);
  EXPECT_EQ(base.rfind("#seed\n8\n#simulations\n-2147483648\n", 0), 0u) << base;
  EXPECT_NE(base.find("#theta\n0.1\n"), std::string::npos);
  EXPECT_NE(base.find("#daycare-contact-rate\n0 0\n"), std::string::npos);
}

TEST(KeywordWriter, RefusesValuesNoFileCanHold) {
  struct Case {
    const char* name;
    void (*change)(Parameters&);
  };
  const Case cases[] = {
      {"NaN", [](Parameters& p) { p.trans_prob[2][3] = std::numeric_limits<float>::quiet_NaN(); }},
      {"a title of 50 characters", [](Parameters& p) { p.title = std::string(50, 'T'); }},
      {"a title of 49 characters and a line feed",
       [](Parameters& p) { p.title = std::string(49, 'T') + "\n"; }},
      {"a line feed inside the title", [](Parameters& p) { p.title = "two\nlines"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parameters p;
    c.change(p);
    EXPECT_THROW(write_keyword_file(p, KeywordFile::kBaseline), std::invalid_argument);
  }
  // The intervention file does not name trans-prob: its NaN is no concern there.
  Parameters p;
  p.trans_prob[2][3] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_NO_THROW(write_keyword_file(p, KeywordFile::kIntervention));
}

}  // namespace
}  // namespace orvane
