// Replays the seed corpus, the reference inputs and every input that once broke a property of
// the readers through the same checks the fuzzing targets apply.

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "fuzz_checks.hpp"
#include "support/test_support.hpp"

namespace orvane::testing {
namespace {

namespace fs = std::filesystem;

/// Every regular file below the given folders of the test sources, and the reference inputs named `input`.
std::vector<fs::path> inputs(const std::vector<std::string>& folders, const std::vector<std::string>& names) {
  std::vector<fs::path> found;
  for (const std::string& folder : folders) {
    const fs::path dir = test_data_dir() / folder;
    if (!fs::exists(dir)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
      if (entry.is_regular_file() && entry.path().filename() != "README") found.push_back(entry.path());
  }
  for (const auto& golden : fs::directory_iterator(test_data_dir() / "e2e" / "goldens"))
    for (const std::string& name : names)
      if (fs::exists(golden.path() / "Orvane" / name)) found.push_back(golden.path() / "Orvane" / name);
  return found;
}

TEST(FuzzReplay, KeywordFilesKeepEveryFieldTheyDoNotName) {
  const auto files =
      inputs({"fuzz/seeds/keywords", "fuzz/regressions/keywords"}, {"baseline.txt", "intervention.txt"});
  ASSERT_FALSE(files.empty());
  for (const fs::path& file : files) {
    fuzz::describe_input(file.string());
    fuzz::check_keyword_file(read_file(file));
  }
}

TEST(FuzzReplay, PopulationFilesAreBuiltCompletelyOrRefusedByName) {
  const auto files = inputs({"fuzz/seeds/population", "fuzz/regressions/population"}, {"pop.dat"});
  ASSERT_FALSE(files.empty());
  for (const fs::path& file : files) {
    fuzz::describe_input(file.string());
    fuzz::check_population_file(read_file(file));
  }
}

}  // namespace
}  // namespace orvane::testing
