#pragma once
// Statistics of a weighted sample of particles: quantiles, mean, covariance and effective sample size,
// and the Cholesky factor that turns independent normals into draws of a given covariance.

#include <cstddef>
#include <optional>
#include <vector>

namespace orvane::fit {

/// A square matrix of a few rows, stored row by row.
struct Matrix {
  std::size_t n = 0;
  std::vector<double> a;
  explicit Matrix(std::size_t size = 0) : n(size), a(size * size, 0.0) {}
  double& at(std::size_t i, std::size_t j) { return a[i * n + j]; }
  double at(std::size_t i, std::size_t j) const { return a[i * n + j]; }
};

/// The q-quantile of `values` under `weights` (which need not sum to 1): the smallest value whose
/// cumulative weight, values taken in increasing order, reaches q of the total (the inverse of the
/// weighted empirical distribution function). With equal weights, the value of rank ceil(q n).
double weighted_quantile(const std::vector<double>& values, const std::vector<double>& weights, double q);

/// Sum of w x over sum of w.
double weighted_mean(const std::vector<double>& values, const std::vector<double>& weights);

/// Kish's effective sample size: (sum w)^2 / sum w^2.
double effective_sample_size(const std::vector<double>& weights);

/// The weighted covariance of the points (one vector per particle): sum w (x - m)(x - m)^T / sum w, with m
/// the weighted mean (no small-sample correction).
Matrix weighted_covariance(const std::vector<std::vector<double>>& points,
                           const std::vector<double>& weights);

/// The lower-triangular L with L L^T = m, or nothing when m is not positive definite.
std::optional<Matrix> cholesky(const Matrix& m);

/// x^T m^-1 x from the Cholesky factor L of m: the squared length of the solution of L z = x.
double mahalanobis_squared(const Matrix& lower, const std::vector<double>& x);

}  // namespace orvane::fit
