// orvane_fit's command line: what it takes and the usage errors (exit status 2).

#include "fit_options.hpp"

#include <gtest/gtest.h>

namespace orvane::fit {
namespace {

// Supplies the four required options (--base, --target, --out, --fit) and appends the options
// under test.
std::vector<std::string> with_required(std::vector<std::string> extra) {
  std::vector<std::string> args = {"--base", "b", "--target", "t.tsv",
                                   "--out",  "o", "--fit",    "trans-prob-*=0.5:2"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

TEST(FitOptions, TakesValuesAfterASpaceOrAnEqualsSign) {
  FitOptions o;
  // An empty result means the arguments parsed; an error would carry an exit status.
  EXPECT_FALSE(parse_fit_options(
      with_required({"--particles=50", "--generations", "7", "--seed", "18446744073709551615", "-j3",
                     "--quantile=0.25", "--program", "itv", "--fit", "reported=0.1:1", "--plan-rows", "9"}),
      o));
  EXPECT_EQ(o.particles, 50u);
  EXPECT_EQ(o.generations, 7);
  // The seed accepts the full 64-bit range; 18446744073709551616, one more, is among the usage
  // errors below.
  EXPECT_EQ(o.seed, UINT64_MAX);
  EXPECT_EQ(o.jobs, 3);
  EXPECT_EQ(o.quantile, 0.25);
  EXPECT_EQ(o.program, "itv");
  // --fit repeats, and its values accumulate in command-line order.
  EXPECT_EQ(o.fits, (std::vector<std::string>{"trans-prob-*=0.5:2", "reported=0.1:1"}));
  EXPECT_EQ(o.plan_rows, 9u);
}

TEST(FitOptions, UsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {"--base", "b", "--target", "t", "--out", "o"},  // no --fit
      {"--target", "t", "--out", "o", "--fit", "x=1:2"},
      with_required({"--particles", "1"}),
      with_required({"--particles", "-5"}),
      with_required({"--generations", "0"}),
      with_required({"--seed", "18446744073709551616"}),
      with_required({"--quantile", "1"}),
      with_required({"--min-acceptance", "0"}),
      with_required({"--program", "both"}),
      with_required({"--engine", "cloud"}),
      with_required({"--emit-only"}),  // only with slurm
      with_required({"--engine", "slurm", "--sbatch-option", "--job-name=x"}),
      with_required({"--no-charts=yes"}),
      with_required({"--frobnicate"}),
      with_required({"-j"}),
  };
  for (const auto& args : cases) {
    FitOptions o;
    std::string shown;
    for (const std::string& a : args) shown += a + " ";
    // Every case must fail with exit status 2; the joined arguments label any case that does not.
    EXPECT_EQ(parse_fit_options(args, o), std::optional<int>(2)) << shown;
  }
}

}  // namespace
}  // namespace orvane::fit
