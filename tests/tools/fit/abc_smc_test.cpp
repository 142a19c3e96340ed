// The ABC-SMC algorithm on toy models whose distances need no simulation.

#include "abc_smc.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "fit_random.hpp"

namespace orvane::fit {
namespace {

TEST(FitRandom, FixedStreams) {
  // splitmix64 from state 0: the first output of the reference implementation.
  std::uint64_t state = 0;
  EXPECT_EQ(splitmix64(state), 0xE220A8397B1DCDAFULL);
  // Identical seeds must give identical first outputs, and changing only the last seed word must
  // change it.
  Xoshiro256 a(1, 2, 3), b(1, 2, 3), c(1, 2, 4);
  const std::uint64_t first = a.next();
  EXPECT_EQ(first, b.next());
  EXPECT_NE(first, c.next());
  // Over 200000 draws, uniforms must stay in [0, 1) and normals must show mean 0 and mean square 1
  // within 0.01, about 4.5 and 3 standard errors.
  double sum = 0, squares = 0;
  constexpr int kDraws = 200000;
  for (int i = 0; i < kDraws; ++i) {
    const double u = a.uniform();
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
    const double z = b.normal();
    sum += z;
    squares += z * z;
  }
  EXPECT_NEAR(sum / kDraws, 0, 0.01);
  EXPECT_NEAR(squares / kDraws, 1, 0.01);
}

// Worked weights: previous particles at 0 and 1 weigh 0.5 each with unit covariance. A particle at
// 0 sees kernel terms exp(0) and exp(-0.5), one at 2 sees exp(-2) and exp(-0.5); each weight is
// the reciprocal of that mixture, then both are normalized, so the Gaussian constant cancels.
TEST(Weigh, ImportanceWeightsAgainstTheKernelMixture) {
  GenerationRecord previous;
  previous.particles = {{{0.0}, 0.5, 0, 0, 0, 0}, {{1.0}, 0.5, 0, 0, 1, 0}};
  Matrix unit(1);
  unit.a = {1};
  std::vector<Particle> accepted = {{{0.0}, 1, 0, 0, 0, 0}, {{2.0}, 1, 0, 0, 1, 0}};
  weigh(accepted, previous, unit);
  const double w0 = 1 / (0.5 + 0.5 * std::exp(-0.5));
  const double w2 = 1 / (0.5 * std::exp(-2.0) + 0.5 * std::exp(-0.5));
  EXPECT_NEAR(accepted[0].weight, w0 / (w0 + w2), 1e-12);
  EXPECT_NEAR(accepted[1].weight, w2 / (w0 + w2), 1e-12);
}

// Proposing 4 candidates from index 6 must reproduce positions 6 to 9 of a 10-candidate batch, so
// each candidate's draws depend only on the seed and its index; all must stay inside the prior
// box.
TEST(Propose, EachCandidateDrawsFromItsOwnStream) {
  AbcSettings s;
  s.seed = 42;
  const Prior prior{{0, -1}, {1, 1}};
  const auto whole = propose(s, prior, 1, nullptr, nullptr, 0, 10);
  const auto tail = propose(s, prior, 1, nullptr, nullptr, 6, 4);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(whole[6 + i].theta, tail[i].theta);
    EXPECT_EQ(whole[6 + i].seed, tail[i].seed);
  }
  for (const Candidate& c : whole) {
    EXPECT_TRUE(c.theta[0] >= 0 && c.theta[0] <= 1 && c.theta[1] >= -1 && c.theta[1] <= 1);
  }
}

/// A distance with no noise: how far theta is from 0.3.
std::optional<std::vector<double>> toy(const std::vector<Candidate>& batch) {
  std::vector<double> d;
  for (const Candidate& c : batch) d.push_back(std::fabs(c.theta[0] - 0.3));
  return d;
}

// Each generation must keep 200 particles within its tolerance, weights summing to 1, proposals at
// least the particle count and at most the simulated count, and a strictly falling tolerance; a
// second run with the same settings must match particle by particle.
TEST(RunAbc, ConvergesOnAToyModelAndIsReproducible) {
  AbcSettings s;
  s.particles = 200;
  s.generations = 6;
  s.seed = 3;
  const Prior prior{{0}, {1}};
  std::size_t calls = 0;
  const auto evaluate = [&](int, std::size_t, const std::vector<Candidate>& c) {
    ++calls;
    return toy(c);
  };
  const AbcResult a = run_abc(s, prior, evaluate);
  const AbcResult b = run_abc(s, prior, evaluate);
  ASSERT_EQ(a.generations.size(), 6u);
  EXPECT_TRUE(a.end_note.empty());
  double previous_tolerance = INFINITY;
  for (const GenerationRecord& g : a.generations) {
    EXPECT_EQ(g.particles.size(), 200u);
    if (g.number > 1) {
      EXPECT_LT(g.tolerance, previous_tolerance);
    }
    previous_tolerance = g.tolerance;
    double total = 0;
    for (const Particle& p : g.particles) {
      EXPECT_LE(p.distance, g.tolerance);
      total += p.weight;
    }
    EXPECT_NEAR(total, 1, 1e-12);
    EXPECT_GE(g.proposals, g.particles.size());
    EXPECT_LE(g.proposals, g.simulated);
  }
  // Each tolerance is the median of the last distances, so it about halves every generation.
  EXPECT_LT(a.generations.back().tolerance, 0.05);
  for (std::size_t g = 0; g < a.generations.size(); ++g) {
    for (std::size_t i = 0; i < a.generations[g].particles.size(); ++i) {
      EXPECT_EQ(a.generations[g].particles[i].theta, b.generations[g].particles[i].theta);
      EXPECT_EQ(a.generations[g].particles[i].weight, b.generations[g].particles[i].weight);
    }
  }
  // 12 is one call per generation in each of the two runs, so some generation needed more than one
  // evaluator batch.
  EXPECT_GT(calls, 12u);
}

// An evaluator that returns nullopt in generation 2 stops the run and keeps only generation 1.
TEST(RunAbc, StopsWhereTheEvaluatorStopsOrAcceptanceFallsBelowTheFloor) {
  AbcSettings s;
  s.particles = 20;
  s.generations = 4;
  s.min_acceptance = 0.1;
  const Prior prior{{0}, {1}};
  const AbcResult stopped = run_abc(s, prior, [](int g, std::size_t, const std::vector<Candidate>& c) {
    return g == 2 ? std::nullopt : toy(c);
  });
  EXPECT_TRUE(stopped.stopped);
  EXPECT_EQ(stopped.generations.size(), 1u);
  std::size_t proposed = 0;
  const AbcResult floor = run_abc(s, prior, [&](int g, std::size_t, const std::vector<Candidate>& c) {
    if (g == 2) proposed += c.size();
    auto d = toy(c);
    // From generation 2 on, nothing comes close enough.
    if (g > 1) d->assign(c.size(), 10.0);
    return d;
  });
  EXPECT_FALSE(floor.stopped);
  EXPECT_EQ(floor.generations.size(), 1u);
  // With 20 particles and a floor of 0.1, generation 2 gives up after 20 / 0.1 = 200 proposals
  // without one acceptance.
  EXPECT_EQ(proposed, 200u);  // particles / floor
  EXPECT_NE(floor.end_note.find("below the acceptance floor"), std::string::npos);
}

}  // namespace
}  // namespace orvane::fit
