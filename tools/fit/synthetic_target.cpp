/*
 * Runs a program once at fixed parameter values and turns its daily counts into a target table for
 * a fit. The setup is copied and reshaped: the target's periods become every day or week of a
 * simulation, and each parameter's range collapses to its value. One candidate is then evaluated
 * through a BatchRunner on a single local engine. Its counts are read back from that run and
 * thinned by the reported share, using a random stream drawn from the seed.
 */
#include "synthetic_target.hpp"

#include "fit_random.hpp"

namespace orvane::fit {

std::string synthetic_target(const FitSetup& setup, const std::vector<double>& values, std::uint32_t seed,
                             const sweep::Programs& programs) {
  FitSetup shaped = setup;
  // Weekly targets cover only whole weeks, since the integer division drops a partial last week.
  const int periods = setup.target.weekly ? plot::kDaysPerSimulation / 7 : plot::kDaysPerSimulation;
  shaped.target.periods.clear();
  for (int p = 1; p <= periods; ++p) shaped.target.periods.push_back(p);
  shaped.target.observed.assign(shaped.target.columns.size(), std::vector<double>(periods, 0.0));
  // Every parameter held at its value: a prior of one point.
  for (std::size_t k = 0; k < values.size(); ++k) {
    // lo equal to hi leaves the prior a single point, so the run uses exactly the given value.
    shaped.parameters[k].lo = shaped.parameters[k].hi = values[k];
    shaped.parameters[k].log_scale = false;
  }
  auto engine = std::make_shared<sweep::LocalEngine>(programs, 1);
  BatchRunner runner(
      shaped, programs,
      [engine](const fs::path&, const std::vector<sweep::Run>&) -> std::unique_ptr<sweep::Engine> {
        return std::make_unique<SharedEngine>(engine);
      },
      true);
  Candidate c;
  c.theta = values;
  c.seed = seed;
  if (!runner.evaluate(1, 0, {c})) throw FitError(runner.message());
  // The counts must come from the same run evaluate just made: generation 1, batch 0, candidate 0,
  // with the same seed.
  const std::vector<std::vector<double>> counts = run_counts(shaped, candidate_run(shaped, 1, 0, 0, seed));
  const double share = reported_share(shaped, values);
  Xoshiro256 thinning(seed, 0xFFFFFFFEULL, 0);
  std::string text = setup.target.weekly ? "week" : "day";
  for (const std::string& column : shaped.target.columns) text += "\t" + column;
  text += "\n";
  for (int p = 0; p < periods; ++p) {
    text += std::to_string(p + 1);
    for (const std::vector<double>& column : counts) {
      long long seen = 0;
      const auto n = static_cast<long long>(column[p]);
      // With a share of 1 or more every count is kept and no draws are made; otherwise each of the
      // n persons is kept with probability share, so 10 at 0.3 keeps about 3.
      for (long long i = 0; i < n; ++i) seen += share >= 1 || thinning.uniform() < share ? 1 : 0;
      text += "\t" + std::to_string(seen);
    }
    text += "\n";
  }
  return text;
}

}  // namespace orvane::fit
