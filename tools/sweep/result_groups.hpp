#pragma once
// What the sweep's tables and charts are made of: every simulation of the complete runs, grouped by
// scenario and program, with the outcomes derived from each (peak, closure costs), and the cells that
// the tables share.

#include <optional>
#include <string>
#include <vector>

#include "closure_costs.hpp"
#include "run_inputs.hpp"
#include "run_reports.hpp"
#include "sweep_output.hpp"

namespace orvane::sweep {

/// One simulation of one run, with what the sweep derives from it.
struct SimulationRow {
  const Run* run = nullptr;
  int simulation = 0;  ///< 1 to the run's simulations
  const plot::SimulationReport* report = nullptr;
  ClosureCosts closure;
  int peak_day = 0;
  int peak_infections = 0;
  int population = 0;
};

/// An outcome of a simulation as the tables show it: its name, decimals of its summaries, and its value
/// (nothing where it does not exist, such as the first closure day of a simulation without one).
struct Outcome {
  const char* name;
  int decimals;
  std::optional<double> (*value)(const SimulationRow&);
};

/// Every outcome the tables summarise, the epidemic's own first.
extern const Outcome kOutcomes[8];
/// The outcomes of the take-off summaries and of the paired differences: the epidemic's own.
constexpr std::size_t kEpidemicOutcomes = 5;

/// The runs of one scenario and program, with every simulation of its complete replicates.
struct Group {
  std::size_t scenario = 0;
  Variant program = Variant::kBaseline;
  std::vector<const Run*> runs;
  std::vector<plot::RunReports> reports;
  std::vector<SimulationRow> rows;
  std::string label;  ///< scenario name, with the program when the sweep runs both
};

/// The complete runs of `runs`, read and grouped by scenario and program; `population` is the town's
/// persons. Throws when a run's reports cannot be read.
std::vector<Group> read_groups(const SweepSetup& setup, const std::vector<Run>& runs, int population);

/// `value` with `decimals` decimals.
std::string fixed(double value, int decimals);

/// The outcome's values over `rows`, where it exists.
std::vector<double> values_of(const std::vector<SimulationRow>& rows, const Outcome& outcome);

/// "\tmean\tlo\thi": the 95% interval of the mean ("NA" where it does not exist).
std::string interval_cells(const std::vector<double>& values, int decimals);

/// "\tmean\tsd\tp2.5\tp50\tp97.5\tlo95\thi95".
std::string summary_cells(const std::vector<double>& values, int decimals);

/// The plan's columns as the tables show them; a seed column always, the replicate's own.
std::vector<std::string> keyword_columns(const Plan& plan, bool with_seed);

/// A cell of a table must not hold a tab or a line end.
std::string cell(std::string text);

/// "\tvalue" for each of `columns`: the keyword's value in the run's inputs.
std::string keyword_values(const BaseInputs& base, const Plan& plan, const Run& run,
                           const std::vector<std::string>& columns);

/// "\tPROGRAM" when the sweep runs both programs, else nothing.
std::string program_cell(const SweepSetup& setup, Variant program);

}  // namespace orvane::sweep
