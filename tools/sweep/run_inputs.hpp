#pragma once
// The keyword files of each run: the base files with a scenario's values applied, written out and
// read back with the programs' own reader before anything runs.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/parameters.hpp"
#include "plan.hpp"

namespace orvane::sweep {

/// The base directory's keyword files as text, and the records the programs read from them.
struct BaseInputs {
  std::string baseline_text;          ///< baseline.txt, bytes as on disk
  std::string intervention_text;      ///< intervention.txt, bytes as on disk
  Parameters baseline;                ///< what orvane_bas reads
  Parameters intervention;            ///< what orvane_itv reads (baseline.txt, then intervention.txt)
  std::vector<std::string> warnings;  ///< the keyword reader's, "baseline.txt line 12: ..."
};

BaseInputs read_base_inputs(const std::string& baseline_bytes, const std::string& intervention_bytes);

/// Refuses, with one line naming the row and the column, a column that names no keyword or a cell
/// that is not a well-formed value of its keyword.
void check_plan_values(const Plan& plan);

/// The two keyword files of one run and the records each program must read from them.
struct RunInputs {
  std::string baseline_txt;
  std::string intervention_txt;
  Parameters baseline;                ///< what the row asks of orvane_bas
  Parameters intervention;            ///< what the row asks of orvane_itv
  std::vector<std::string> warnings;  ///< the keyword reader's on the written files (none expected)
};

/// Applies `scenario` (and, for a replicate, its seed) to the base, writes the files and reads them
/// back; throws PlanError naming the scenario and the first keyword that would be read differently.
RunInputs make_run_inputs(const BaseInputs& base, const Plan& plan, const Scenario& scenario,
                          std::optional<std::uint32_t> seed);

/// The value of a scenario's `seed`: the row's cell, or the base file's.
std::uint32_t scenario_seed(const BaseInputs& base, const Plan& plan, const Scenario& scenario);

}  // namespace orvane::sweep
