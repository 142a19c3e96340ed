#pragma once
// The statistics of the sweep's tables: summaries of one outcome over simulations, the interval of its
// mean, and Student's t distribution behind that interval.

#include <optional>
#include <vector>

namespace orvane::sweep {

/// Mean, spread and percentiles (linear between order statistics) of one value over simulations.
struct Summary {
  double mean = 0;
  double sd = 0;  ///< with n - 1; 0 for a single simulation
  double p025 = 0;
  double p50 = 0;
  double p975 = 0;
};
Summary summarize(std::vector<double> values);

/// The two-sided 95% interval of a mean: mean -/+ t(0.975, n - 1) * sd / sqrt(n), which assumes the values
/// independent and their mean close to normal (many simulations, or outcomes not too skewed).
struct MeanInterval {
  double mean = 0;
  double lo = 0;
  double hi = 0;
};
/// Nothing for fewer than two values, where no interval can be estimated.
std::optional<MeanInterval> mean_interval(const std::vector<double>& values);

/// The regularized incomplete beta function I_x(a, b), by its continued fraction.
double incomplete_beta(double a, double b, double x);

/// P(T <= t) for Student's t with `df` degrees of freedom.
double student_t_cdf(double t, double df);

/// The p-quantile of Student's t with `df` degrees of freedom (0 < p < 1), to about 1e-12.
double student_t_quantile(double p, double df);

}  // namespace orvane::sweep
