// The weighted statistics of the fit against values worked out by hand on small samples.

#include "weighted_statistics.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace orvane::fit {
namespace {

TEST(WeightedQuantile, InvertsTheWeightedDistributionFunction) {
  // Sorted: 1 (0.2), 2 (0.3), 3 (0.1), 4 (0.4); cumulative 0.2, 0.5, 0.6, 1.0.
  const std::vector<double> values = {3, 1, 2, 4};
  const std::vector<double> weights = {0.1, 0.2, 0.3, 0.4};
  const struct {
    double q, expected;
  } cases[] = {{0.025, 1}, {0.2, 1},  {0.21, 2},  {0.5, 2}, {0.55, 3},
               {0.6, 3},   {0.61, 4}, {0.975, 4}, {1.0, 4}};
  for (const auto& c : cases) EXPECT_EQ(weighted_quantile(values, weights, c.q), c.expected) << "q " << c.q;
  // Unnormalised weights give the same quantiles.
  EXPECT_EQ(weighted_quantile(values, {1, 2, 3, 4}, 0.5), 2);
  // Equal weights: the value of rank ceil(q n); a particle of weight 0 is never the answer.
  EXPECT_EQ(weighted_quantile({5, 7, 6, 8}, {1, 1, 1, 1}, 0.5), 6);
  EXPECT_EQ(weighted_quantile({5, 7, 6, 8}, {1, 1, 0, 1}, 0.5), 7);
}

TEST(WeightedMoments, MeanEssAndCovariance) {
  EXPECT_DOUBLE_EQ(weighted_mean({3, 1, 2, 4}, {0.1, 0.2, 0.3, 0.4}), 2.7);
  EXPECT_NEAR(effective_sample_size({0.1, 0.2, 0.3, 0.4}), 1 / 0.3, 1e-12);
  EXPECT_NEAR(effective_sample_size({2, 2, 2, 2, 2}), 5, 1e-12);
  // Points (0,0), (2,0), (0,2) weighted 1/2, 1/4, 1/4: mean (0.5, 0.5).
  const Matrix c = weighted_covariance({{0, 0}, {2, 0}, {0, 2}}, {0.5, 0.25, 0.25});
  EXPECT_NEAR(c.at(0, 0), 0.75, 1e-12);
  EXPECT_NEAR(c.at(1, 1), 0.75, 1e-12);
  EXPECT_NEAR(c.at(0, 1), -0.25, 1e-12);
  EXPECT_NEAR(c.at(1, 0), -0.25, 1e-12);
}

TEST(Cholesky, FactorsAndSolves) {
  Matrix m(2);
  m.a = {4, 2, 2, 3};
  const auto l = cholesky(m);
  ASSERT_TRUE(l);
  EXPECT_DOUBLE_EQ(l->at(0, 0), 2);
  EXPECT_DOUBLE_EQ(l->at(1, 0), 1);
  EXPECT_DOUBLE_EQ(l->at(0, 1), 0);
  EXPECT_NEAR(l->at(1, 1), std::sqrt(2.0), 1e-15);
  // x^T m^-1 x for x = (2, 1): m^-1 = [[3, -2], [-2, 4]] / 8, so (12 - 8 + 4) / 8 = 1.
  EXPECT_NEAR(mahalanobis_squared(*l, {2, 1}), 1, 1e-12);
  Matrix indefinite(2);
  indefinite.a = {1, 2, 2, 1};
  EXPECT_FALSE(cholesky(indefinite));
  Matrix flat(2);
  flat.a = {1, 1, 1, 1};
  EXPECT_FALSE(cholesky(flat));
}

}  // namespace
}  // namespace orvane::fit
