/*
 * Computes the summaries and 95% mean intervals of the sweep's tables. summarize sorts the values
 * and reads percentiles by linear interpolation. mean_interval widens the mean by a Student's t
 * quantile. That quantile is found by bisection on student_t_cdf, which rests on incomplete_beta
 * and its continued fraction in beta_fraction.
 */
#include "statistics.hpp"

#include <algorithm>
#include <cmath>

namespace orvane::sweep {
namespace {

/// The continued fraction of the incomplete beta function (modified Lentz).
double beta_fraction(double a, double b, double x) {
  // kTiny replaces any denominator that comes near zero, so no 1/d or aa/c divides by zero. Each
  // pass applies one even and one odd term. The loop stops once a pass changes h by a factor
  // within kEpsilon of 1, or after 10000 passes.
  constexpr double kTiny = 1e-300;
  constexpr double kEpsilon = 1e-16;
  const double qab = a + b, qap = a + 1, qam = a - 1;
  double c = 1;
  double d = 1 - qab * x / qap;
  if (std::fabs(d) < kTiny) d = kTiny;
  d = 1 / d;
  double h = d;
  for (int m = 1; m <= 10000; ++m) {
    const double m2 = 2.0 * m;
    double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
    d = 1 + aa * d;
    if (std::fabs(d) < kTiny) d = kTiny;
    c = 1 + aa / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1 / d;
    h *= d * c;
    aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
    d = 1 + aa * d;
    if (std::fabs(d) < kTiny) d = kTiny;
    c = 1 + aa / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1 / d;
    const double step = d * c;
    h *= step;
    if (std::fabs(step - 1) < kEpsilon) break;
  }
  return h;
}

}  // namespace

// Takes the values by value because it sorts them. With {4, 1, 3, 2} the mean is 2.5 and sd is
// sqrt(5/3) ≈ 1.29. p50 has h = 1.5, giving 2 + 0.5 × (3 − 2) = 2.5. p025 has h = 0.075, giving
// 1.075.
Summary summarize(std::vector<double> values) {
  Summary s;
  if (values.empty()) return s;
  std::sort(values.begin(), values.end());
  const double n = static_cast<double>(values.size());
  for (double v : values) s.mean += v;
  s.mean /= n;
  if (values.size() > 1) {
    double squares = 0;
    for (double v : values) squares += (v - s.mean) * (v - s.mean);
    s.sd = std::sqrt(squares / (n - 1));
  }
  const auto quantile = [&](double q) {
    const double h = (n - 1) * q;
    const auto lo = static_cast<std::size_t>(std::floor(h));
    // hi is clamped to the last index so that q = 1, or a single value, reads nothing past the
    // end.
    const std::size_t hi = std::min(lo + 1, values.size() - 1);
    return values[lo] + (h - static_cast<double>(lo)) * (values[hi] - values[lo]);
  };
  s.p025 = quantile(0.025);
  s.p50 = quantile(0.5);
  s.p975 = quantile(0.975);
  return s;
}

std::optional<MeanInterval> mean_interval(const std::vector<double>& values) {
  if (values.size() < 2) return std::nullopt;
  const Summary s = summarize(values);
  const double n = static_cast<double>(values.size());
  // With {1, 2, 3, 4}: t(0.975, 3) ≈ 3.182 and sd ≈ 1.291, so half ≈ 3.182 × 1.291 / 2 ≈ 2.05 and
  // the interval is about 0.45 to 4.55.
  const double half = student_t_quantile(0.975, n - 1) * s.sd / std::sqrt(n);
  return MeanInterval{s.mean, s.mean - half, s.mean + half};
}

double incomplete_beta(double a, double b, double x) {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  const double front =
      std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x));
  // The fraction converges fast on the side of the mean; the other side by symmetry.
  if (x < (a + 1) / (a + b + 2)) return front * beta_fraction(a, b, x) / a;
  return 1 - front * beta_fraction(b, a, 1 - x) / b;
}

double student_t_cdf(double t, double df) {
  // I_x(df/2, 1/2) with x = df/(df + t²) is the chance that |T| exceeds |t|, so half of it is one
  // tail. At t = 0, x = 1, and the result is 0.5.
  const double tail = 0.5 * incomplete_beta(df / 2, 0.5, df / (df + t * t));
  return t >= 0 ? 1 - tail : tail;
}

double student_t_quantile(double p, double df) {
  if (p == 0.5) return 0;
  if (p < 0.5) return -student_t_quantile(1 - p, df);
  // Bisection on the distribution function: slow but sure, and the tables ask for few quantiles.
  double lo = 0, hi = 1;
  while (student_t_cdf(hi, df) < p) hi *= 2;
  // hi has doubled until cdf(hi) ≥ p. For df = 1 and p = 0.975, cdf is 0.75 at 1 and about 0.98 at
  // 16, so bisection narrows [0, 16] towards about 12.71. It stops at a relative width of 1e-13 or
  // after 200 halvings.
  for (int i = 0; i < 200 && hi - lo > 1e-13 * hi; ++i) {
    const double mid = (lo + hi) / 2;
    (student_t_cdf(mid, df) < p ? lo : hi) = mid;
  }
  return (lo + hi) / 2;
}

}  // namespace orvane::sweep
