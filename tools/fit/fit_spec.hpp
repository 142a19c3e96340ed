#pragma once
// What a fit estimates, from its --fit options: a keyword's value, a factor on every value of the keywords
// a pattern matches, or the share of the simulated counts that surveillance reports.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "config/parameters.hpp"

namespace orvane::fit {

/// A command line, target or directory the fit cannot use: the message is one line.
class FitError : public std::runtime_error {
 public:
  explicit FitError(const std::string& message) : std::runtime_error(message) {}
};

enum class ParameterKind {
  kKeyword,   ///< KEYWORD=LO:HI: the keyword's one value
  kFactor,    ///< 'PATTERN'=LO:HI: a factor on every value of every matching keyword
  kReported,  ///< reported=LO:HI: the share of the simulated counts that is observed
};

struct FitParameter {
  std::string name;  ///< as written left of "="
  ParameterKind kind = ParameterKind::kKeyword;
  bool log_scale = false;  ///< log-uniform prior: the particles move in log(value)
  double lo = 0, hi = 0;
  bool whole = false;                 ///< a whole-number keyword: its values are whole numbers
  std::vector<std::string> keywords;  ///< the keyword, or the keywords the pattern matches

  /// The prior's box in the particles' coordinates. A whole number n stands for [n - 0.5, n + 0.5).
  double low() const;
  double high() const;
  /// The parameter's value at coordinate `theta` (rounded for a whole-number keyword).
  double value(double theta) const;
};

/// What `name` (the left of "=") fits: "reported", a keyword, or a pattern (with * ? [ or in single
/// quotes) matching keywords. Throws FitError starting with `shown`.
FitParameter fit_parameter_named(const std::string& name, const std::string& shown);

/// Parses one --fit option. Throws FitError naming the option and the problem.
FitParameter parse_fit_spec(std::string_view spec);

/// Refuses two options that fit the same keyword (or `reported` twice). Throws FitError.
void check_distinct(const std::vector<FitParameter>& parameters);

/// `base` with the fitted keywords set from `values` (one per parameter; `reported` changes nothing).
Parameters apply_values(const Parameters& base, const std::vector<FitParameter>& parameters,
                        const std::vector<double>& values);

/// The keywords the parameters change, in the order of the keyword table, each once.
std::vector<std::string> changed_keywords(const std::vector<FitParameter>& parameters);

/// A value as the output tables write it: %.6g, or the whole number.
std::string number_text(double value);

}  // namespace orvane::fit
