/*
 * Writes every results file of the sweep: the runs are read and grouped once, the simulation,
 * scenario, daily and difference tables and the chart scripts are built from those groups, and the
 * runs table and stream warnings use the run list directly. The differences table and its chart
 * are produced only when a reference scenario is named.
 */
#include "results.hpp"

#include "file_io.hpp"
#include "result_charts.hpp"
#include "result_tables.hpp"

namespace orvane::sweep {

// Counts whitespace-separated tokens, taking the first as the household count and each nine after
// it as one person: 1 + 27 tokens give (28 − 1) / 9 = 3. An empty file gives 0, and integer
// division drops a partial last record.
int count_population(const std::string& population_file) {
  std::size_t tokens = 0;
  bool in_token = false;
  for (char c : population_file) {
    const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (!space && !in_token) ++tokens;
    in_token = !space;
  }
  return tokens == 0 ? 0 : static_cast<int>((tokens - 1) / 9);
}

WrittenResults write_results(const SweepSetup& setup, const BaseInputs& base, const std::vector<Run>& runs,
                             const std::filesystem::path& results, const ResultOptions& options) {
  const std::vector<Group> groups = read_groups(setup, runs, options.population);

  std::optional<std::size_t> reference;
  if (options.reference) {
    // Resolved before any file is written, so an unknown name throws before anything is on disk;
    // with duplicate names the last match wins.
    for (std::size_t s = 0; s < setup.plan.scenarios.size(); ++s) {
      if (setup.plan.scenarios[s].name == *options.reference) reference = s;
    }
    if (!reference)
      throw PlanError("--reference " + *options.reference + ": no scenario of the plan has that name");
  }
  write_text(results / "simulations.tsv", simulations_table(setup, base, groups, options.takeoff));
  write_text(results / "scenarios.tsv", scenarios_table(setup, base, groups, options.takeoff));
  write_text(results / "daily.tsv", daily_table(setup, groups));
  write_text(results / "runs.tsv", runs_table(setup, base, runs));
  write_text(results / "columns.tsv", columns_table(setup, reference.has_value()));
  std::vector<plot::Chart> charts = {curves_chart(groups, options.size),
                                     attack_chart(setup, groups, options.size)};
  if (reference) {
    std::vector<std::pair<std::string, std::optional<MeanInterval>>> attack;
    // Written before its chart because differences_table fills `attack` for it.
    write_text(results / "differences.tsv", differences_table(setup, groups, *reference, attack));
    charts.push_back(differences_chart(setup.plan.scenarios[*reference].name, attack, options.size));
  }
  WrittenResults written;
  for (const plot::Chart& chart : charts) {
    write_text(results / (chart.name + ".gp"), chart.script);
    written.charts.push_back(chart.name);
  }
  written.stream_warnings = stream_warnings(setup, runs);
  return written;
}

}  // namespace orvane::sweep
