/*
 * Turns --fit options into FitParameter values and writes sampled values into a parameter set.
 * parse_fit_spec splits NAME=[log:]LO:HI, checks the numbers and lets fit_parameter_named resolve
 * the name against the baseline keyword table. The name becomes a reported share, a factor on the
 * keywords a pattern matches, or one single-valued keyword. check_distinct guards the whole list,
 * apply_values fills a copy of the base, and changed_keywords gives the fitted columns in table
 * order.
 */
#include "fit_spec.hpp"

#include <fnmatch.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "config/keyword_table.hpp"
#include "script_text.hpp"

namespace orvane::fit {
namespace {

/// The keywords a fit sets itself in every run, and never fits.
bool reserved(const std::string& keyword) {
  return keyword == "seed" || keyword == "simulations";
}

// strtod would skip leading spaces, so whitespace is refused first; trailing text, infinity and
// NaN also fail: "1x" and "1e400" are refused.
bool parse_number(const std::string& text, double& value) {
  if (text.empty() || text.find_first_of(" \t\n") != std::string::npos) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return *end == '\0' && std::isfinite(value);
}

}  // namespace

// A whole-number range widens by half at each end, so each whole number gets an equal width: lo 1,
// hi 3 gives [0.5, 3.5], or [log 0.5, log 3.5] on a log scale.
double FitParameter::low() const {
  const double edge = whole ? lo - 0.5 : lo;
  return log_scale ? std::log(edge) : edge;
}

double FitParameter::high() const {
  const double edge = whole ? hi + 0.5 : hi;
  return log_scale ? std::log(edge) : edge;
}

// Rounds half up, and the clamp keeps the box's edges in range: theta 3.5 with hi 3 rounds to 4
// and is clamped to 3.
double FitParameter::value(double theta) const {
  const double v = log_scale ? std::exp(theta) : theta;
  if (!whole) return v;
  return std::clamp(std::floor(v + 0.5), lo, hi);
}

FitParameter fit_parameter_named(const std::string& name, const std::string& shown) {
  FitParameter p;
  p.name = name;
  // The name heads a column of the tables and titles a chart: a tab or a line end would break them.
  if (std::any_of(name.begin(), name.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
    throw FitError(shown + ": the name holds a control character (a tab or a line end)");
  // A quoted name is always a pattern, even without wildcards, and only the unquoted name
  // "reported" means the share.
  std::string pattern = p.name;
  const bool quoted = pattern.size() >= 2 && pattern.front() == '\'' && pattern.back() == '\'';
  if (quoted) pattern = pattern.substr(1, pattern.size() - 2);
  const std::span<const KeywordEntry> table = baseline_keyword_table();
  if (!quoted && pattern == "reported") {
    p.kind = ParameterKind::kReported;
    return p;
  }
  // Titles and reserved keywords are skipped, so a pattern never fits them.
  if (quoted || pattern.find_first_of("*?[") != std::string::npos) {
    p.kind = ParameterKind::kFactor;
    for (const KeywordEntry& e : table) {
      if (e.kind == ValueKind::kTitle || reserved(e.keyword)) continue;
      if (fnmatch(pattern.c_str(), e.keyword.c_str(), 0) == 0) p.keywords.push_back(e.keyword);
    }
    if (p.keywords.empty()) throw FitError(shown + ": the pattern matches no keyword of baseline.txt");
    return p;
  }
  const KeywordEntry* e = find_keyword(table, pattern);
  if (e == nullptr)
    throw FitError(shown + ": no keyword " + tools::comment_text(pattern) + " in baseline.txt");
  if (e->kind == ValueKind::kTitle) throw FitError(shown + ": the title is not a number");
  if (reserved(e->keyword))
    throw FitError(shown + ": the fit sets " + e->keyword +
                   " itself (one simulation a run, a seed of its own)");
  // A keyword with several values can only be fitted as a factor.
  if (e->count != 1)
    throw FitError(shown + ": " + e->keyword + " takes " + std::to_string(e->count) +
                   " values; fit a factor on them with '" + e->keyword + "'=LO:HI");
  p.keywords.push_back(e->keyword);
  p.whole = e->kind == ValueKind::kInt;
  return p;
}

FitParameter parse_fit_spec(std::string_view spec) {
  const std::string text(spec);
  const std::string shown = "--fit \"" + tools::comment_text(text) + "\"";
  // The first "=" splits, so the name holds none; a leading "=" leaves an empty name and is
  // refused.
  const std::size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0)
    throw FitError(shown + ": write KEYWORD=LO:HI, KEYWORD=log:LO:HI, 'PATTERN'=LO:HI or reported=LO:HI");
  FitParameter p;
  p.name = text.substr(0, eq);
  std::string range = text.substr(eq + 1);
  if (range.rfind("log:", 0) == 0) {
    p.log_scale = true;
    range.erase(0, 4);
  }
  const std::size_t colon = range.find(':');
  if (colon == std::string::npos || !parse_number(range.substr(0, colon), p.lo) ||
      !parse_number(range.substr(colon + 1), p.hi))
    throw FitError(shown + ": the range is written LO:HI (or log:LO:HI) with two numbers");
  // Written negated so that equal bounds are refused too.
  if (!(p.lo < p.hi)) throw FitError(shown + ": LO must be below HI");
  if (p.log_scale && p.lo <= 0) throw FitError(shown + ": a log-uniform range must be above 0");

  // The range is checked before the name is resolved, so a bad range is reported first.
  const FitParameter named = fit_parameter_named(p.name, shown);
  p.kind = named.kind;
  p.keywords = named.keywords;
  p.whole = named.whole;
  if (p.kind == ParameterKind::kReported && (p.lo <= 0 || p.hi > 1))
    throw FitError(shown + ": the reported share lies in (0, 1]");
  if (p.kind == ParameterKind::kFactor && p.lo < 0) throw FitError(shown + ": a factor cannot be negative");
  if (p.whole) {
    // Whole-number keywords need whole bounds, and on a log scale LO of at least 1 keeps LO - 0.5
    // above 0 for low().
    if (p.lo != std::floor(p.lo) || p.hi != std::floor(p.hi))
      throw FitError(shown + ": " + p.keywords[0] + " takes whole numbers, so LO and HI are whole numbers");
    if (p.log_scale && p.lo < 1)
      throw FitError(shown + ": a log-uniform range of whole numbers starts at 1 or above");
  }
  return p;
}

// Parameters of kind `reported` have no keywords, so only the flag catches a second one.
void check_distinct(const std::vector<FitParameter>& parameters) {
  std::set<std::string> seen;
  bool reported = false;
  for (const FitParameter& p : parameters) {
    if (p.kind == ParameterKind::kReported) {
      if (reported) throw FitError("--fit reported is given twice");
      reported = true;
    }
    for (const std::string& k : p.keywords) {
      if (!seen.insert(k).second)
        throw FitError("--fit " + tools::comment_text(p.name) + ": " + k + " is fitted by another --fit too");
    }
  }
}

Parameters apply_values(const Parameters& base, const std::vector<FitParameter>& parameters,
                        const std::vector<double>& values) {
  Parameters p = base;
  const std::span<const KeywordEntry> table = baseline_keyword_table();
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const FitParameter& fit = parameters[i];
    for (const std::string& keyword : fit.keywords) {
      const KeywordEntry* e = find_keyword(table, keyword);
      // Both spans are taken, and each loop below touches only the one the keyword uses.
      const std::span<std::int32_t> ints = e->ints(p);
      const std::span<float> floats = e->floats(p);
      const std::span<const std::int32_t> base_ints = e->ints(base);
      const std::span<const float> base_floats = e->floats(base);
      // A keyword's value is set directly: value() has already rounded it for a whole-number
      // keyword.
      if (fit.kind == ParameterKind::kKeyword) {
        for (std::int32_t& v : ints) v = static_cast<std::int32_t>(values[i]);
        for (float& v : floats) v = static_cast<float>(values[i]);
        continue;
      }
      for (std::size_t k = 0; k < ints.size(); ++k) {
        // Factors scale the base's values, not p's, and integers round half up and clamp to int32:
        // 7 times 1.5 gives 11.
        const double scaled = std::floor(static_cast<double>(base_ints[k]) * values[i] + 0.5);
        ints[k] = static_cast<std::int32_t>(std::clamp(scaled, -2147483648.0, 2147483647.0));
      }
      for (std::size_t k = 0; k < floats.size(); ++k)
        floats[k] = static_cast<float>(static_cast<double>(base_floats[k]) * values[i]);
    }
  }
  return p;
}

// Deduplicates through the set and orders by the keyword table, so the order does not depend on
// the options' order.
std::vector<std::string> changed_keywords(const std::vector<FitParameter>& parameters) {
  std::set<std::string> fitted;
  for (const FitParameter& p : parameters) fitted.insert(p.keywords.begin(), p.keywords.end());
  std::vector<std::string> ordered;
  for (const KeywordEntry& e : baseline_keyword_table()) {
    if (fitted.count(e.keyword)) ordered.push_back(e.keyword);
  }
  return ordered;
}

std::string number_text(double value) {
  char text[32];
  // %.6g keeps six significant digits: 0.1234567 gives "0.123457", 3 gives "3".
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

}  // namespace orvane::fit
