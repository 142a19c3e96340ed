#pragma once
// Approximate Bayesian computation by sequential Monte Carlo (population Monte Carlo, Beaumont et al.
// 2009): generations of weighted particles under falling tolerances, each proposal one simulation.
// The algorithm knows nothing of the programs: a batch of candidates goes to an evaluator, which returns
// their distances to the target.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "weighted_statistics.hpp"

namespace orvane::fit {

struct AbcSettings {
  std::size_t particles = 100;  ///< accepted particles in every generation
  int generations = 5;          ///< at most
  std::uint64_t seed = 1;       ///< every draw of the fit comes from streams of this seed
  double quantile = 0.5;        ///< a generation's tolerance: this quantile of the last one's distances
  double min_acceptance =
      0.02;  ///< a generation that needs more proposals than particles / this stops the fit
};

/// The box the uniform prior covers, in the coordinates the particles move in (logarithms for
/// log-uniform parameters).
struct Prior {
  std::vector<double> low, high;
};

/// One proposal: where it is and the seed of its simulation.
struct Candidate {
  std::size_t index = 0;  ///< in its generation, from 0
  std::vector<double> theta;
  std::uint32_t seed = 0;
};

struct Particle {
  std::vector<double> theta;
  double weight = 0;  ///< normalised over the generation
  double distance = 0;
  std::uint32_t seed = 0;
  std::size_t candidate = 0;  ///< its index in the generation
  std::size_t batch = 0;      ///< the batch that ran it, from 0
};

struct GenerationRecord {
  int number = 0;  ///< from 1
  double tolerance = std::numeric_limits<double>::infinity();
  std::size_t proposals = 0;  ///< proposals looked at until the last particle was accepted
  std::size_t simulated = 0;  ///< proposals simulated, the batches' whole
  std::vector<Particle> particles;
  double acceptance() const { return proposals > 0 ? static_cast<double>(particles.size()) / proposals : 0; }
  double ess() const;
};

/// The distances of a batch's candidates to the target, in order; nothing when the fit stops here (its
/// runs were handed to a queue, were interrupted or failed: the evaluator has said why).
using Evaluator = std::function<std::optional<std::vector<double>>(int generation, std::size_t batch,
                                                                   const std::vector<Candidate>& candidates)>;

struct AbcResult {
  std::vector<GenerationRecord> generations;  ///< complete ones
  bool stopped = false;                       ///< the evaluator stopped the fit
  std::string end_note;                       ///< why the fit ended before its last generation, if it did
};

/// The candidates of batch `first` .. `first` + `count` - 1 of generation `generation`: from the prior in
/// generation 1, else moved from a particle of `previous` by the Gaussian kernel whose lower Cholesky factor
/// is `kernel`. Each candidate's draws come from its own stream, so they do not depend on the batches.
std::vector<Candidate> propose(const AbcSettings& settings, const Prior& prior, int generation,
                               const GenerationRecord* previous, const Matrix* kernel, std::size_t first,
                               std::size_t count);

/// The kernel's covariance: twice the weighted covariance of the particles; the diagonal is raised a
/// little, then more, while it is not positive definite (particles that all share a value).
Matrix kernel_covariance(const GenerationRecord& previous, const Prior& prior);

/// The importance weights of `accepted` (normalised) against the prior and the kernel from `previous`.
void weigh(std::vector<Particle>& accepted, const GenerationRecord& previous, const Matrix& kernel_lower);

/// Runs the fit.
AbcResult run_abc(const AbcSettings& settings, const Prior& prior, const Evaluator& evaluate);

}  // namespace orvane::fit
