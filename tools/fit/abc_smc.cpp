/*
 * Runs the fit generation by generation: each generation after the first takes its tolerance from
 * the last generation's distances and its move kernel from their weighted spread, then asks
 * propose for candidates batch by batch, hands each batch to the evaluator and keeps the
 * candidates within the tolerance until it holds the set number of particles. The first generation
 * samples the box uniformly under an infinite tolerance and gives every particle equal weight;
 * weigh gives later ones their weights against the last generation. Each candidate's draws come
 * from a stream keyed by the seed, the generation and the candidate's index, so batch sizes change
 * only how runs are grouped.
 */
#include "abc_smc.hpp"

#include <algorithm>
#include <cmath>

#include "fit_random.hpp"

namespace orvane::fit {
namespace {

/// Redraws of a kernel move that left the prior's box before the move is clamped into it.
constexpr int kMoveTries = 10000;

bool inside(const Prior& prior, const std::vector<double>& theta) {
  for (std::size_t k = 0; k < theta.size(); ++k) {
    if (theta[k] < prior.low[k] || theta[k] > prior.high[k]) return false;
  }
  return true;
}

/// Proposals a batch asks for: enough to reach the missing particles at the expected acceptance, a
/// fifth more, within what the generation may still propose.
std::size_t batch_size(std::size_t missing, double expected_rate, double floor, std::size_t left) {
  // The floor keeps a zero or tiny expected rate from asking for a huge batch. For example, 30
  // missing at a rate of 0.25 ask for ceil(30 / 0.25 * 1.2) = 144 proposals; a batch never asks
  // for fewer than the missing count nor for more than `left`.
  const double rate = std::max(expected_rate, floor);
  const auto wanted = static_cast<std::size_t>(std::ceil(static_cast<double>(missing) / rate * 1.2));
  return std::min(std::max(wanted, missing), left);
}

}  // namespace

double GenerationRecord::ess() const {
  std::vector<double> w;
  for (const Particle& p : particles) w.push_back(p.weight);
  return effective_sample_size(w);
}

std::vector<Candidate> propose(const AbcSettings& settings, const Prior& prior, int generation,
                               const GenerationRecord* previous, const Matrix* kernel, std::size_t first,
                               std::size_t count) {
  const std::size_t d = prior.low.size();
  // Running sums of the previous weights, so that a uniform draw scaled to their total picks
  // particle j with probability proportional to its weight.
  std::vector<double> cumulative;
  if (previous != nullptr) {
    double sum = 0;
    for (const Particle& p : previous->particles) cumulative.push_back(sum += p.weight);
  }
  std::vector<Candidate> batch;
  for (std::size_t index = first; index < first + count; ++index) {
    // The draws below come from this stream in a fixed order (origin, normals, then the run's
    // seed); reordering them changes every fit's results.
    Xoshiro256 stream(settings.seed, static_cast<std::uint64_t>(generation), index);
    Candidate c;
    c.index = index;
    c.theta.assign(d, 0.0);
    if (previous == nullptr) {
      for (std::size_t k = 0; k < d; ++k)
        c.theta[k] = prior.low[k] + stream.uniform() * (prior.high[k] - prior.low[k]);
    } else {
      const double u = stream.uniform() * cumulative.back();
      // upper_bound finds the first running sum above u; the min keeps a draw equal to the total
      // on the last particle.
      const std::size_t from = std::min<std::size_t>(
          std::upper_bound(cumulative.begin(), cumulative.end(), u) - cumulative.begin(),
          cumulative.size() - 1);
      const std::vector<double>& origin = previous->particles[from].theta;
      for (int attempt = 0;; ++attempt) {
        std::vector<double> z(d);
        for (double& v : z) v = stream.normal();
        // theta = origin + L z with L the lower Cholesky factor, so row i reads only columns k <=
        // i and the move has the kernel's covariance.
        for (std::size_t i = 0; i < d; ++i) {
          c.theta[i] = origin[i];
          for (std::size_t k = 0; k <= i; ++k) c.theta[i] += kernel->at(i, k) * z[k];
        }
        if (inside(prior, c.theta)) break;
        // Once kMoveTries moves in a row have all left the box, the last one is clamped onto the
        // box's edges instead of drawing again.
        if (attempt + 1 == kMoveTries) {
          for (std::size_t k = 0; k < d; ++k)
            c.theta[k] = std::clamp(c.theta[k], prior.low[k], prior.high[k]);
          break;
        }
      }
    }
    c.seed = stream.next32();
    batch.push_back(std::move(c));
  }
  return batch;
}

Matrix kernel_covariance(const GenerationRecord& previous, const Prior& prior) {
  std::vector<std::vector<double>> points;
  std::vector<double> weights;
  for (const Particle& p : previous.particles) {
    points.push_back(p.theta);
    weights.push_back(p.weight);
  }
  Matrix c = weighted_covariance(points, weights);
  // The kernel's covariance is twice the particles' weighted covariance.
  for (double& v : c.a) v *= 2;
  // Particles that share one value (a whole-number parameter, a tight posterior) leave a flat direction.
  for (double raise = 1e-10; !cholesky(c); raise *= 10) {
    for (std::size_t k = 0; k < c.n; ++k) {
      const double range = prior.high[k] - prior.low[k];
      // The raises add up: with a range of 2 the first try adds 4e-10, the next 4e-9 more, and so
      // on until cholesky succeeds; scaling by the squared range sizes the raise to each
      // coordinate.
      c.at(k, k) += raise * range * range;
    }
  }
  return c;
}

void weigh(std::vector<Particle>& accepted, const GenerationRecord& previous, const Matrix& kernel_lower) {
  // log of 1 / sum_j W_j K(theta_i | theta_j), the prior being flat on its box; the kernel's constant and
  // the prior's cancel in the normalisation.
  std::vector<double> log_weight(accepted.size());
  std::vector<double> terms(previous.particles.size());
  double top = -std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < accepted.size(); ++i) {
    double peak = -std::numeric_limits<double>::infinity();
    for (std::size_t j = 0; j < previous.particles.size(); ++j) {
      const Particle& from = previous.particles[j];
      std::vector<double> step(from.theta.size());
      for (std::size_t k = 0; k < step.size(); ++k) step[k] = accepted[i].theta[k] - from.theta[k];
      terms[j] = from.weight > 0 ? std::log(from.weight) - 0.5 * mahalanobis_squared(kernel_lower, step)
                                 : -std::numeric_limits<double>::infinity();
      peak = std::max(peak, terms[j]);
    }
    double sum = 0;
    // Log-sum-exp: subtracting the largest term before exp keeps the sum from underflowing to zero
    // when every kernel term is tiny.
    for (double t : terms) sum += std::exp(t - peak);
    log_weight[i] = -(peak + std::log(sum));
    top = std::max(top, log_weight[i]);
  }
  double total = 0;
  // Weights are exponentiated relative to the largest log weight, so the largest becomes 1 and
  // none overflows, then divided by their total.
  for (std::size_t i = 0; i < accepted.size(); ++i)
    total += accepted[i].weight = std::exp(log_weight[i] - top);
  for (Particle& p : accepted) p.weight /= total;
}

AbcResult run_abc(const AbcSettings& settings, const Prior& prior, const Evaluator& evaluate) {
  AbcResult result;
  const std::size_t n = settings.particles;
  // The cap on proposals per generation: with 200 particles and a floor of 0.02, ceil(200 / 0.02)
  // = 10000.
  const auto most = static_cast<std::size_t>(std::ceil(static_cast<double>(n) / settings.min_acceptance));
  for (int g = 1; g <= settings.generations; ++g) {
    const GenerationRecord* previous = g > 1 ? &result.generations.back() : nullptr;
    GenerationRecord record;
    record.number = g;
    std::optional<Matrix> lower;
    if (previous != nullptr) {
      std::vector<double> distances;
      for (const Particle& p : previous->particles) distances.push_back(p.distance);
      // Unit weights make the tolerance an unweighted quantile of the last generation's distances.
      record.tolerance =
          weighted_quantile(distances, std::vector<double>(distances.size(), 1.0), settings.quantile);
      lower = cholesky(kernel_covariance(*previous, prior));
    }
    // First guess at the acceptance rate: 1 under generation 1's infinite tolerance, the quantile
    // in generation 2 since that share of the last distances lies under the tolerance, then the
    // last generation's rate; each batch replaces it with the rate seen so far.
    double expected = g == 1 ? 1.0 : g == 2 ? settings.quantile : previous->acceptance();
    std::vector<Particle> accepted;
    std::size_t next = 0;
    for (std::size_t batch = 0; accepted.size() < n && next < most; ++batch) {
      const std::size_t count =
          g == 1 ? n : batch_size(n - accepted.size(), expected, settings.min_acceptance, most - next);
      const std::vector<Candidate> candidates =
          propose(settings, prior, g, previous, lower ? &*lower : nullptr, next, count);
      const std::optional<std::vector<double>> distances = evaluate(g, batch, candidates);
      if (!distances) {
        result.stopped = true;
        return result;
      }
      next += count;
      record.simulated = next;
      for (std::size_t i = 0; i < candidates.size() && accepted.size() < n; ++i) {
        // Written as a negation so that a NaN distance is rejected even under an infinite
        // tolerance.
        if (!((*distances)[i] <= record.tolerance)) continue;
        accepted.push_back(
            {candidates[i].theta, 1.0, (*distances)[i], candidates[i].seed, candidates[i].index, batch});
        // Counts up to the candidate that gave the latest accepted particle; candidates after the
        // n-th particle count only in `simulated`.
        record.proposals = candidates[i].index + 1;
      }
      if (!accepted.empty()) expected = static_cast<double>(accepted.size()) / static_cast<double>(next);
    }
    // Falling short of n within the cap ends the fit with the generations already complete, and a
    // note says why.
    if (accepted.size() < n) {
      result.end_note = "generation " + std::to_string(g) + " accepted " + std::to_string(accepted.size()) +
                        " of " + std::to_string(next) +
                        " proposals, below the acceptance floor; the fit ends with generation " +
                        std::to_string(g - 1);
      return result;
    }
    if (previous == nullptr) {
      for (Particle& p : accepted) p.weight = 1.0 / static_cast<double>(n);
    } else {
      weigh(accepted, *previous, *lower);
    }
    record.particles = std::move(accepted);
    result.generations.push_back(std::move(record));
  }
  return result;
}

}  // namespace orvane::fit
