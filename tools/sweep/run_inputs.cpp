/*
 * Turns a sweep plan's rows into the two keyword files each run needs. read_base_inputs parses the
 * base directory's files as the programs do. check_plan_values refuses bad columns and cells up
 * front from the keyword table's shapes. make_run_inputs applies a row and any replicate seed to
 * copies of the base records, writes the files, reads them back with the same reader, and refuses
 * the row when the records differ. Each cell is applied by feeding a one-keyword file to
 * read_keyword_file, so plan values get the programs' own parsing.
 */
#include "run_inputs.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <stdexcept>
#include <tuple>

#include "config/keyword_reader.hpp"
#include "config/keyword_writer.hpp"
#include "config/text_stream.hpp"
#include "keyword_access.hpp"

namespace orvane::sweep {
namespace {

// Splits on runs of spaces and tabs only and drops empty pieces; for example " 1<tab> 2  3 " gives
// "1", "2", "3", and an all-blank cell gives no tokens.
std::vector<std::string> tokens_of(const std::string& cell) {
  std::vector<std::string> tokens;
  std::size_t i = 0;
  while (i < cell.size()) {
    while (i < cell.size() && (cell[i] == ' ' || cell[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < cell.size() && cell[i] != ' ' && cell[i] != '\t') ++i;
    if (i > start) tokens.push_back(cell.substr(start, i - start));
  }
  return tokens;
}

// Moves i past a run of ASCII digits, leaving it at the first non-digit, and says whether at least
// one was passed.
bool digits(const std::string& s, std::size_t& i) {
  const std::size_t start = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  return i > start;
}

/// Plain decimal: the keyword reader would take "010" as octal and "0x10" as hexadecimal.
std::optional<std::string> int_problem(const std::string& t) {
  // t is never empty here because tokens_of drops empty tokens, so t[0] is in range.
  std::size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
  const std::size_t first = i;
  if (!digits(t, i) || i != t.size()) return "is not a whole number";
  // "0" and "-0" pass because there is only one digit after the sign; "007" and "+01" are refused.
  if (t[first] == '0' && t.size() - first > 1) return "has a leading zero (it would be read as octal)";
  errno = 0;
  // Text that parses but lies outside int32 is refused, for example "3000000000"; errno catches
  // text too large even for long long.
  const long long v = std::strtoll(t.c_str(), nullptr, 10);
  if (errno == ERANGE || v < std::numeric_limits<std::int32_t>::min() ||
      v > std::numeric_limits<std::int32_t>::max()) {
    return "is outside the 32-bit range";
  }
  return std::nullopt;
}

// Takes an optional sign, digits, an optional point and an optional exponent, with digits on at
// least one side of the point: "5." and ".5" pass, while ".", "inf" and "1e" do not.
std::optional<std::string> float_problem(const std::string& t) {
  std::size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
  const bool whole = digits(t, i);
  bool fraction = false;
  if (i < t.size() && t[i] == '.') {
    ++i;
    fraction = digits(t, i);
  }
  if (!whole && !fraction) return "is not a number (write it like 0.05 or 2e-3)";
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    if (!digits(t, i)) return "has an exponent without digits";
  }
  if (i != t.size()) return "is not a number (write it like 0.05 or 2e-3)";
  errno = 0;
  const float v = std::strtof(t.c_str(), nullptr);
  // A non-finite result, or ERANGE with a non-zero result, is refused; ERANGE with a zero result,
  // as for "1e-50", is accepted.
  if (!std::isfinite(v) || (errno == ERANGE && v != 0)) return "is too large for a parameter";
  return std::nullopt;
}

/// The keyword file text "#keyword\nvalue\n" read on top of `params`.
void apply(Parameters& params, std::span<const KeywordEntry> table, const std::string& keyword,
           const std::string& value) {
  // Only this keyword changes in params, and no warnings vector is passed, so this reader's
  // warnings are not collected.
  read_keyword_file(text_mode("#" + keyword + "\n" + value + "\n"), table, params);
}

void add_warnings(std::vector<std::string>& out, const std::string& file,
                  const std::vector<KeywordWarning>& in) {
  for (const KeywordWarning& w : in)
    out.push_back(file + " line " + std::to_string(w.line) + ": " + w.message);
}

std::string cell_origin(const Scenario& s, const std::string& keyword) {
  return s.origin + " (scenario " + s.name + "), column " + keyword;
}

}  // namespace

BaseInputs read_base_inputs(const std::string& baseline_bytes, const std::string& intervention_bytes) {
  BaseInputs base{baseline_bytes, intervention_bytes, {}, {}, {}};
  std::vector<KeywordWarning> baseline_warnings, intervention_warnings;
  read_keyword_file(text_mode(baseline_bytes), baseline_keyword_table(), base.baseline, &baseline_warnings);
  // orvane_itv reads baseline.txt first and intervention.txt on top, so its record starts as a
  // copy and the override table replaces only what intervention.txt sets.
  base.intervention = base.baseline;
  read_keyword_file(text_mode(intervention_bytes), override_keyword_table(), base.intervention,
                    &intervention_warnings);
  add_warnings(base.warnings, "baseline.txt", baseline_warnings);
  add_warnings(base.warnings, "intervention.txt", intervention_warnings);
  return base;
}

void check_plan_values(const Plan& plan) {
  const std::span<const KeywordEntry> table = baseline_keyword_table();
  // Columns are checked in the outer loop and scenarios in the inner one, so an unknown keyword is
  // reported against the first scenario, and a plan with no scenarios accepts any column.
  for (std::size_t c = 0; c < plan.keywords.size(); ++c) {
    const std::string& keyword = plan.keywords[c];
    const KeywordShape shape = keyword_shape(table, keyword);
    for (const Scenario& s : plan.scenarios) {
      if (!shape.known) {
        throw PlanError(cell_origin(s, keyword) + ": no such keyword in baseline.txt's table");
      }
      const std::string& cell = s.cells[c];
      // An empty cell keeps the base value and is not checked.
      if (cell.empty()) continue;
      // A title is free text, limited only by its length in bytes.
      if (shape.is_title) {
        if (cell.size() > kTitleLimit) {
          throw PlanError(cell_origin(s, keyword) + ": a title has at most " + std::to_string(kTitleLimit) +
                          " characters, this one " + std::to_string(cell.size()));
        }
        continue;
      }
      const std::vector<std::string> tokens = tokens_of(cell);
      // The token count must match exactly; for example, a keyword taking 3 values refuses "0.1
      // 0.2".
      if (static_cast<int>(tokens.size()) != shape.count) {
        throw PlanError(cell_origin(s, keyword) + ": \"" + cell + "\" has " + std::to_string(tokens.size()) +
                        " values, the keyword takes " + std::to_string(shape.count));
      }
      for (const std::string& t : tokens) {
        const auto problem = shape.is_int ? int_problem(t) : float_problem(t);
        if (problem) throw PlanError(cell_origin(s, keyword) + ": \"" + t + "\" " + *problem);
      }
    }
  }
}

std::uint32_t scenario_seed(const BaseInputs& base, const Plan& plan, const Scenario& scenario) {
  // Applies only seed cells to a copy of the base record: an empty cell leaves the base file's
  // seed, and with several seed columns the last non-empty one wins.
  Parameters p = base.baseline;
  for (std::size_t c = 0; c < plan.keywords.size(); ++c) {
    if (plan.keywords[c] == "seed" && !scenario.cells[c].empty())
      apply(p, baseline_keyword_table(), "seed", scenario.cells[c]);
  }
  return static_cast<std::uint32_t>(p.seed);
}

RunInputs make_run_inputs(const BaseInputs& base, const Plan& plan, const Scenario& scenario,
                          std::optional<std::uint32_t> seed) {
  const std::span<const KeywordEntry> baseline_table = baseline_keyword_table();
  const std::span<const KeywordEntry> override_table = override_keyword_table();
  // Both records start from the base ones; the two texts are filled in after the changes.
  RunInputs run{"", "", base.baseline, base.intervention, {}};
  std::vector<std::pair<std::string, std::string>> changes;
  for (std::size_t c = 0; c < plan.keywords.size(); ++c) {
    if (!scenario.cells[c].empty()) changes.emplace_back(plan.keywords[c], scenario.cells[c]);
  }
  // The replicate seed is applied after the row's cells, so it overrides a seed column; it is
  // written as a signed 32-bit number, so 4294967295 becomes "-1".
  if (seed) changes.emplace_back("seed", std::to_string(static_cast<std::int32_t>(*seed)));
  // Each change goes to both records through the baseline table, in column order and then the
  // seed.
  for (const auto& [keyword, value] : changes) {
    apply(run.baseline, baseline_table, keyword, value);
    // The intervention file is read last, so a value it overrides must be changed there too.
    apply(run.intervention, baseline_table, keyword, value);
  }
  // write_keyword_file reports values it cannot write as invalid_argument, which becomes a
  // PlanError naming the scenario.
  try {
    run.baseline_txt = write_keyword_file(run.baseline, KeywordFile::kBaseline);
    run.intervention_txt = write_keyword_file(run.intervention, KeywordFile::kIntervention);
  } catch (const std::invalid_argument& e) {
    throw PlanError(scenario.origin + " (scenario " + scenario.name + "): " + e.what());
  }

  // The read-back starts from a default record, as a program starting on these files does, and
  // reads intervention.txt on top of the baseline result, as read_base_inputs does.
  Parameters read_bas;
  std::vector<KeywordWarning> baseline_warnings, intervention_warnings;
  read_keyword_file(text_mode(run.baseline_txt), baseline_table, read_bas, &baseline_warnings);
  Parameters read_itv = read_bas;
  read_keyword_file(text_mode(run.intervention_txt), override_table, read_itv, &intervention_warnings);
  add_warnings(run.warnings, "baseline.txt", baseline_warnings);
  add_warnings(run.warnings, "intervention.txt", intervention_warnings);
  struct Check {
    const char* program;
    const Parameters* asked;
    const Parameters* read;
  };
  // Each program's requested record is compared with what it would read; the first differing
  // keyword of the baseline table names the column. Nothing has been written to disk at this
  // point.
  for (const Check& c :
       {Check{"orvane_bas", &run.baseline, &read_bas}, Check{"orvane_itv", &run.intervention, &read_itv}}) {
    if (const auto keyword = first_difference(*c.asked, *c.read, baseline_table)) {
      throw PlanError(scenario.origin + " (scenario " + scenario.name + "), column " + *keyword + ": " +
                      c.program + " would read a different value from the written files than the row asks");
    }
  }
  return run;
}

}  // namespace orvane::sweep
