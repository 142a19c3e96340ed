// The fit's tables from a small hand-made final generation: estimates, the posterior plan's draws.

#include "fit_output.hpp"

#include <gtest/gtest.h>

#include "tool_test_support.hpp"

namespace orvane::fit {
namespace {

using tools::testing::lines_of;

FitSetup two_parameter_setup() {
  FitSetup setup;
  setup.parameters = {parse_fit_spec("theta=0:1"), parse_fit_spec("reported=0.1:1")};
  return setup;
}

GenerationRecord weighted_pair() {
  GenerationRecord g;
  g.number = 3;
  g.particles = {{{0.25, 0.5}, 0.75, 0.1, 11, 0, 0}, {{0.5, 0.2}, 0.25, 0.2, 12, 1, 0}};
  return g;
}

TEST(FitOutput, EstimatesAreWeightedQuantilesAndMeans) {
  const FitSetup setup = two_parameter_setup();
  const std::vector<Estimate> e = estimates(setup, weighted_pair());
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].median, 0.25);
  EXPECT_EQ(e[0].lo95, 0.25);
  EXPECT_EQ(e[0].hi95, 0.5);
  EXPECT_DOUBLE_EQ(e[0].mean, 0.3125);
  EXPECT_EQ(e[1].median, 0.5);  // 0.2 holds only a quarter of the weight
  EXPECT_EQ(e[1].lo95, 0.2);
  EXPECT_DOUBLE_EQ(e[1].mean, 0.425);
  EXPECT_EQ(estimates_table(setup, e),
            "parameter\tmedian\tlo95\thi95\tmean\ntheta\t0.25\t0.25\t0.5\t0.3125\nreported\t0.5\t0.2\t0.5\t0."
            "425\n");
}

TEST(FitOutput, PosteriorPlanDrawsRowsInProportionToTheWeights) {
  const FitSetup setup = two_parameter_setup();
  const auto lines = lines_of(posterior_plan(setup, weighted_pair(), 1, 8));
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "scenario\ttheta\tseed");  // reported is no keyword: it stays out of the plan
  int first = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].rfind("draw00" + std::to_string(i) + "\t", 0), 0u) << lines[i];
    first += lines[i].find("\t0.25\t") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(first, 6);  // systematic resampling: exactly 3/4 of 8
}

}  // namespace
}  // namespace orvane::fit
