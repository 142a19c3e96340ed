/*
 * Gathers a sweep's completed runs into groups, one per scenario and program. Each group holds a
 * row per simulation, ready for the summary tables, and the file also formats the cells of those
 * tables. read_groups reads each complete run's reports and school-closure costs, then derives
 * each simulation's peak. kOutcomes lists the measures taken from a row, each with its decimal
 * places and an accessor that may give no value. values_of, interval_cells and summary_cells turn
 * those into tab-prefixed cells, with NA where nothing can be computed.
 */
#include "result_groups.hpp"

#include <algorithm>
#include <cstdio>
#include <map>

#include "config/keyword_reader.hpp"
#include "keyword_access.hpp"
#include "statistics.hpp"

namespace orvane::sweep {

using plot::RunReports;

// Fixed-point with the given decimals: fixed(0.1234567, 6) is "0.123457".
std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

const Outcome kOutcomes[8] = {
    {"attack_overall", 6,
     [](const SimulationRow& r) -> std::optional<double> { return r.report->attack_overall; }},
    {"hospitalizations", 3,
     [](const SimulationRow& r) -> std::optional<double> { return r.report->total_hospitalizations; }},
    {"deaths", 3, [](const SimulationRow& r) -> std::optional<double> { return r.report->total_deaths; }},
    {"peak_day", 3, [](const SimulationRow& r) -> std::optional<double> { return r.peak_day; }},
    {"peak_infections", 3, [](const SimulationRow& r) -> std::optional<double> { return r.peak_infections; }},
    {"first_closure_day", 3,
     [](const SimulationRow& r) -> std::optional<double> {
       // A run with no closure has no first day, so this outcome skips the row instead of counting
       // a zero.
       if (!r.closure.first_day) return std::nullopt;
       return *r.closure.first_day;
     }},
    {"schools_closed", 3, [](const SimulationRow& r) -> std::optional<double> { return r.closure.schools; }},
    {"school_days_closed", 3,
     [](const SimulationRow& r) -> std::optional<double> { return r.closure.school_days; }},
};

std::vector<double> values_of(const std::vector<SimulationRow>& rows, const Outcome& outcome) {
  std::vector<double> values;
  for (const SimulationRow& row : rows) {
    // Rows whose outcome has no value are dropped, so the result can be shorter than rows.
    if (const auto v = outcome.value(row)) values.push_back(*v);
  }
  return values;
}

std::string interval_cells(const std::vector<double>& values, int decimals) {
  const auto interval = mean_interval(values);
  // Without an interval, an empty vector gives three NA cells; otherwise the first value is
  // written as the mean, with NA bounds.
  if (!interval) return values.empty() ? "\tNA\tNA\tNA" : "\t" + fixed(values[0], decimals) + "\tNA\tNA";
  return "\t" + fixed(interval->mean, decimals) + "\t" + fixed(interval->lo, decimals) + "\t" +
         fixed(interval->hi, decimals);
}

std::string summary_cells(const std::vector<double>& values, int decimals) {
  // Seven cells: mean, sd, the 2.5th, 50th and 97.5th percentiles, then the interval bounds, which
  // alone may be NA.
  if (values.empty()) return "\tNA\tNA\tNA\tNA\tNA\tNA\tNA";
  const Summary s = summarize(values);
  const auto interval = mean_interval(values);
  return "\t" + fixed(s.mean, decimals) + "\t" + fixed(s.sd, decimals) + "\t" + fixed(s.p025, decimals) +
         "\t" + fixed(s.p50, decimals) + "\t" + fixed(s.p975, decimals) + "\t" +
         (interval ? fixed(interval->lo, decimals) : "NA") + "\t" +
         (interval ? fixed(interval->hi, decimals) : "NA");
}

std::vector<std::string> keyword_columns(const Plan& plan, bool with_seed) {
  std::vector<std::string> columns;
  for (const std::string& k : plan.keywords) {
    // The seed column, if the plan has one, is taken out here and put back last only when
    // with_seed asks for it.
    if (k != "seed") columns.push_back(k);
  }
  if (with_seed) columns.push_back("seed");
  return columns;
}

// Tabs and line breaks become spaces so that a value cannot split a row of a tab-separated table.
std::string cell(std::string text) {
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
  return text;
}

std::string keyword_values(const BaseInputs& base, const Plan& plan, const Run& run,
                           const std::vector<std::string>& columns) {
  // Rebuilds the run's inputs from the base, the plan, its scenario and its seed, then reads each
  // keyword from the parameters of the run's own program.
  const RunInputs inputs = make_run_inputs(base, plan, plan.scenarios[run.scenario], run.seed);
  const Parameters& p = run.program == Variant::kIntervention ? inputs.intervention : inputs.baseline;
  const std::span<const KeywordEntry> table = baseline_keyword_table();
  std::string text;
  for (const std::string& k : columns) {
    // The seed is a generator state: the unsigned number, whatever sign the keyword file gives it.
    if (k == "seed") {
      text += "\t" + std::to_string(static_cast<std::uint32_t>(p.seed));
    } else {
      text += "\t" + cell(value_text(p, table, k));
    }
  }
  return text;
}

std::string program_cell(const SweepSetup& setup, Variant program) {
  // The program column exists only when the sweep runs more than one program; otherwise nothing is
  // added, not even an empty field.
  return setup.programs.size() > 1 ? std::string("\t") + program_name(program) : "";
}

std::vector<Group> read_groups(const SweepSetup& setup, const std::vector<Run>& runs, int population) {
  std::map<std::pair<std::size_t, int>, Group> by_key;
  for (const Run& run : runs) {
    // Only complete runs are grouped, and the map key orders groups by scenario index, then by
    // program.
    if (run_outcome(run) != RunOutcome::kComplete) continue;
    Group& g = by_key[{run.scenario, static_cast<int>(run.program)}];
    g.scenario = run.scenario;
    g.program = run.program;
    g.label = setup.plan.scenarios[run.scenario].name;
    if (setup.programs.size() > 1) g.label += std::string(" (") + program_name(run.program) + ")";
    // Groups keep pointers into runs, so runs must outlive them; reports is filled in step with
    // runs, so index r names the same run in both.
    g.runs.push_back(&run);
    g.reports.push_back(plot::read_run(run.directory, false));
  }
  std::vector<Group> groups;
  for (auto& [key, g] : by_key) groups.push_back(std::move(g));
  // Rows are built only after the groups are moved into the vector, because each row points into
  // its group's reports, which must not move afterwards.
  for (Group& g : groups) {
    for (std::size_t r = 0; r < g.runs.size(); ++r) {
      const RunReports& reports = g.reports[r];
      // Asks for as many closure entries as the run reported simulations, so closures[s] lines up
      // with simulation s.
      const auto closures =
          read_closure_costs(g.runs[r]->directory / kStdoutFile, reports.simulations.size());
      for (std::size_t s = 0; s < reports.simulations.size(); ++s) {
        SimulationRow row;
        row.run = g.runs[r];
        row.simulation = static_cast<int>(s + 1);
        row.report = &reports.simulations[s];
        row.closure = closures[s];
        row.population = population;
        // Starting at -1 lets a day with zero infections become the peak, so a curve that never
        // rises still gets its first day; the strict comparison keeps the earliest of equal days.
        row.peak_infections = -1;
        for (const plot::DayRow& day : row.report->days) {
          if (day.infections.total > row.peak_infections) {
            row.peak_infections = day.infections.total;
            row.peak_day = day.day;
          }
        }
        g.rows.push_back(row);
      }
    }
  }
  return groups;
}

}  // namespace orvane::sweep
