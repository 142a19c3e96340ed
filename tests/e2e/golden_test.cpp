// The reference runs: both programs must reproduce every report and the standard output byte for byte.

#include <gtest/gtest.h>

#include <ostream>

#include "support/test_support.hpp"

namespace orvane::testing {
namespace {

namespace fs = std::filesystem;

struct GoldenCase {
  std::string folder;
  Variant variant;
  std::string expected;
};

// Names the case in test listings (instead of a dump of its bytes).
void PrintTo(const GoldenCase& c, std::ostream* os) {
  *os << c.folder << " " << c.expected;
}

std::vector<GoldenCase> golden_cases() {
  std::vector<GoldenCase> cases;
  for (const auto& entry : fs::directory_iterator(test_data_dir() / "e2e" / "goldens")) {
    for (const auto& [variant, name] :
         {std::pair{Variant::kBaseline, "expected-bas"}, std::pair{Variant::kIntervention, "expected-itv"}})
      if (fs::exists(entry.path() / name)) cases.push_back({entry.path().filename().string(), variant, name});
  }
  return cases;
}

class GoldenTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenTest, ReproducesEveryReportAndStandardOutput) {
  const GoldenCase& c = GetParam();
  const fs::path golden = test_data_dir() / "e2e" / "goldens" / c.folder;
  ScratchDir work;
  install_inputs(golden / "Orvane", work.path());
  const ProgramRun run = run_executable(c.variant, work.path());
  ASSERT_EQ(run.status, 0) << run.err;
  // Warnings about suspicious keyword lines may appear; nothing else may.
  const std::string warning =
      std::string(c.variant == Variant::kIntervention ? "orvane_itv" : "orvane_bas") + ": warning: ";
  for (std::size_t at = 0; at < run.err.size(); at = run.err.find('\n', at) + 1)
    EXPECT_EQ(run.err.compare(at, warning.size(), warning), 0) << run.err;
  auto expected = files_in(golden / c.expected);
  EXPECT_EQ(run.out, expected["stdout.txt"]);
  expected.erase("stdout.txt");
  const auto produced = files_in(work.path());
  ASSERT_EQ(produced.size(), 17u);
  for (const auto& [name, bytes] : expected) {
    ASSERT_TRUE(produced.count(name)) << name;
    EXPECT_TRUE(produced.at(name) == bytes) << name << " differs from the reference";
  }
}

INSTANTIATE_TEST_SUITE_P(References, GoldenTest, ::testing::ValuesIn(golden_cases()), [](const auto& info) {
  return info.param.folder + (info.param.variant == Variant::kBaseline ? "_bas" : "_itv");
});

TEST(Determinism, SameInputsGiveTheSameBytesInProcessAndFromTheExecutable) {
  const fs::path golden = test_data_dir() / "e2e" / "goldens" / "edge_multi_sim";
  ScratchDir first, second;
  install_inputs(golden / "Orvane", first.path());
  install_inputs(golden / "Orvane", second.path());
  const ProgramRun a = run_executable(Variant::kIntervention, first.path());
  const ProgramRun b = run_in_process(Variant::kIntervention, second.path());
  ASSERT_EQ(a.status, 0);
  ASSERT_EQ(b.status, 0);
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(files_in(first.path()), files_in(second.path()));
}

}  // namespace
}  // namespace orvane::testing
