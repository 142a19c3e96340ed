/*
 * Computes statistics of a weighted particle sample: quantile, mean, covariance and effective
 * sample size. Matrices are dense, row-major Matrix values. cholesky produces the lower factor
 * that mahalanobis_squared then uses by forward substitution, so together they give x^T m^-1 x
 * without forming an inverse.
 */
#include "weighted_statistics.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace orvane::fit {

double weighted_quantile(const std::vector<double>& values, const std::vector<double>& weights, double q) {
  std::vector<std::size_t> order(values.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // The stable sort keeps equal values in their input order.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
  const double total = std::accumulate(weights.begin(), weights.end(), 0.0);
  // A relative slack of 1e-12 keeps a sum that rounds just below q * total from skipping a value.
  const double goal = q * total * (1 - 1e-12);
  double sum = 0;
  for (std::size_t i : order) {
    sum += weights[i];
    // A zero weight never selects its value, even once the running sum reaches the goal; with q of
    // 0 the goal is 0, so the smallest value with positive weight is returned.
    if (sum >= goal && weights[i] > 0) return values[i];
  }
  // Reached when no positive weight got the sum to the goal, for example when every weight is
  // zero.
  return values[order.back()];
}

double weighted_mean(const std::vector<double>& values, const std::vector<double>& weights) {
  double sum = 0, total = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    sum += weights[i] * values[i];
    total += weights[i];
  }
  return sum / total;
}

double effective_sample_size(const std::vector<double>& weights) {
  double sum = 0, squares = 0;
  for (double w : weights) {
    sum += w;
    squares += w * w;
  }
  // All-zero weights give 0 rather than 0/0.
  return squares > 0 ? sum * sum / squares : 0;
}

Matrix weighted_covariance(const std::vector<std::vector<double>>& points,
                           const std::vector<double>& weights) {
  const std::size_t d = points.empty() ? 0 : points[0].size();
  Matrix c(d);
  std::vector<double> mean(d, 0.0);
  double total = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    total += weights[i];
    for (std::size_t k = 0; k < d; ++k) mean[k] += weights[i] * points[i][k];
  }
  for (double& m : mean) m /= total;
  for (std::size_t i = 0; i < points.size(); ++i) {
    for (std::size_t r = 0; r < d; ++r) {
      for (std::size_t s = 0; s < d; ++s)
        c.at(r, s) += weights[i] * (points[i][r] - mean[r]) * (points[i][s] - mean[s]);
    }
  }
  // Dividing by the total weight, not by a count minus one, matches the population form.
  for (double& v : c.a) v /= total;
  return c;
}

std::optional<Matrix> cholesky(const Matrix& m) {
  Matrix l(m.n);
  for (std::size_t j = 0; j < m.n; ++j) {
    double diagonal = m.at(j, j);
    for (std::size_t k = 0; k < j; ++k) diagonal -= l.at(j, k) * l.at(j, k);
    // Written as !(diagonal > 0) so that a NaN diagonal is also refused.
    if (!(diagonal > 0)) return std::nullopt;
    l.at(j, j) = std::sqrt(diagonal);
    for (std::size_t i = j + 1; i < m.n; ++i) {
      double v = m.at(i, j);
      for (std::size_t k = 0; k < j; ++k) v -= l.at(i, k) * l.at(j, k);
      l.at(i, j) = v / l.at(j, j);
    }
  }
  return l;
}

double mahalanobis_squared(const Matrix& lower, const std::vector<double>& x) {
  std::vector<double> z(lower.n);
  double sum = 0;
  for (std::size_t i = 0; i < lower.n; ++i) {
    double v = x[i];
    for (std::size_t k = 0; k < i; ++k) v -= lower.at(i, k) * z[k];
    // Forward substitution: z[i] uses only the z values already solved above it.
    z[i] = v / lower.at(i, i);
    sum += z[i] * z[i];
  }
  return sum;
}

}  // namespace orvane::fit
