#include "results.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include "closure_costs.hpp"
#include "config/keyword_reader.hpp"
#include "file_io.hpp"
#include "keyword_access.hpp"
#include "run_reports.hpp"
#include "tidy_data.hpp"

namespace orvane::sweep {
namespace {

using plot::RunReports;
using plot::SimulationReport;

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

/// One simulation of one run, with what the sweep derives from it.
struct SimulationRow {
  const Run* run = nullptr;
  int simulation = 0;  ///< 1 to the run's simulations
  const SimulationReport* report = nullptr;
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

const Outcome kOutcomes[] = {
    {"attack_overall", 6,
     [](const SimulationRow& r) -> std::optional<double> { return r.report->attack_overall; }},
    {"hospitalizations", 3,
     [](const SimulationRow& r) -> std::optional<double> { return r.report->total_hospitalizations; }},
    {"deaths", 3, [](const SimulationRow& r) -> std::optional<double> { return r.report->total_deaths; }},
    {"peak_day", 3, [](const SimulationRow& r) -> std::optional<double> { return r.peak_day; }},
    {"peak_infections", 3, [](const SimulationRow& r) -> std::optional<double> { return r.peak_infections; }},
    {"first_closure_day", 3,
     [](const SimulationRow& r) -> std::optional<double> {
       if (!r.closure.first_day) return std::nullopt;
       return *r.closure.first_day;
     }},
    {"schools_closed", 3, [](const SimulationRow& r) -> std::optional<double> { return r.closure.schools; }},
    {"school_days_closed", 3,
     [](const SimulationRow& r) -> std::optional<double> { return r.closure.school_days; }},
};
/// The outcomes of the take-off summaries and of the paired differences: the epidemic's own.
constexpr std::size_t kEpidemicOutcomes = 5;

/// The runs of one scenario and program, with every simulation of its complete replicates.
struct Group {
  std::size_t scenario = 0;
  Variant program = Variant::kBaseline;
  std::vector<const Run*> runs;
  std::vector<RunReports> reports;
  std::vector<SimulationRow> rows;
  std::string label;  ///< scenario name, with the program when the sweep runs both
};

std::vector<double> values_of(const std::vector<SimulationRow>& rows, const Outcome& outcome) {
  std::vector<double> values;
  for (const SimulationRow& row : rows) {
    if (const auto v = outcome.value(row)) values.push_back(*v);
  }
  return values;
}

std::string interval_cells(const std::vector<double>& values, int decimals) {
  const auto interval = mean_interval(values);
  if (!interval) return values.empty() ? "\tNA\tNA\tNA" : "\t" + fixed(values[0], decimals) + "\tNA\tNA";
  return "\t" + fixed(interval->mean, decimals) + "\t" + fixed(interval->lo, decimals) + "\t" +
         fixed(interval->hi, decimals);
}

std::string summary_cells(const std::vector<double>& values, int decimals) {
  if (values.empty()) return "\tNA\tNA\tNA\tNA\tNA\tNA\tNA";
  const Summary s = summarize(values);
  const auto interval = mean_interval(values);
  return "\t" + fixed(s.mean, decimals) + "\t" + fixed(s.sd, decimals) + "\t" + fixed(s.p025, decimals) +
         "\t" + fixed(s.p50, decimals) + "\t" + fixed(s.p975, decimals) + "\t" +
         (interval ? fixed(interval->lo, decimals) : "NA") + "\t" +
         (interval ? fixed(interval->hi, decimals) : "NA");
}

/// The plan's columns as the tables show them; a seed column always, the replicate's own.
std::vector<std::string> keyword_columns(const Plan& plan, bool with_seed) {
  std::vector<std::string> columns;
  for (const std::string& k : plan.keywords) {
    if (k != "seed") columns.push_back(k);
  }
  if (with_seed) columns.push_back("seed");
  return columns;
}

/// A cell of a table must not hold a tab or a line end.
std::string cell(std::string text) {
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
  return text;
}

std::string keyword_values(const BaseInputs& base, const Plan& plan, const Run& run,
                           const std::vector<std::string>& columns) {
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
  return setup.programs.size() > 1 ? std::string("\t") + program_name(program) : "";
}

std::string simulations_table(const SweepSetup& setup, const BaseInputs& base,
                              const std::vector<Group>& groups, double takeoff) {
  const auto columns = keyword_columns(setup.plan, true);
  std::ostringstream out;
  out << "scenario" << (setup.programs.size() > 1 ? "\tprogram" : "") << "\treplicate\tsimulation";
  for (const std::string& k : columns) out << '\t' << k;
  out << "\tinfections\thospitalizations\tdeaths\tattack_unvaccinated\tattack_vaccinated\tattack_overall"
         "\tschool_closing\tpeak_day\tpeak_infections\tfirst_closure_day\tschools_closed\tschool_days_closed"
         "\ttook_off\trun_steps\n";
  for (const Group& g : groups) {
    std::map<const Run*, std::string> values, steps_of;
    for (const SimulationRow& row : g.rows) {
      const Run& run = *row.run;
      if (!values.count(&run)) {
        values[&run] = keyword_values(base, setup.plan, run, columns);
        const auto steps = run_steps(run);
        steps_of[&run] = steps ? std::to_string(*steps) : "NA";
      }
      const SimulationReport& sim = *row.report;
      out << setup.plan.scenarios[g.scenario].name << program_cell(setup, g.program) << '\t'
          << std::max(run.replicate, 1) << '\t' << row.simulation << values[&run] << '\t'
          << sim.total_infections << '\t' << sim.total_hospitalizations << '\t' << sim.total_deaths << '\t'
          << fixed(sim.attack_unvaccinated, 6) << '\t' << fixed(sim.attack_vaccinated, 6) << '\t'
          << fixed(sim.attack_overall, 6) << '\t' << (row.closure.schools > 0 ? "yes" : "no") << '\t'
          << row.peak_day << '\t' << row.peak_infections << '\t'
          << (row.closure.first_day ? std::to_string(*row.closure.first_day) : "NA") << '\t'
          << row.closure.schools << '\t' << row.closure.school_days << '\t'
          << (sim.attack_overall >= takeoff ? "yes" : "no") << '\t' << steps_of[&run] << '\n';
    }
  }
  return out.str();
}

std::string scenarios_table(const SweepSetup& setup, const BaseInputs& base, const std::vector<Group>& groups,
                            double takeoff) {
  const auto columns = keyword_columns(setup.plan, false);
  std::ostringstream out;
  out << "scenario" << (setup.programs.size() > 1 ? "\tprogram" : "");
  for (const std::string& k : columns) out << '\t' << k;
  out << "\truns\tsimulations\tpopulation";
  for (const Outcome& o : kOutcomes) {
    for (const char* stat : {"mean", "sd", "p2.5", "p50", "p97.5", "mean_lo95", "mean_hi95"})
      out << '\t' << o.name << '_' << stat;
  }
  for (const char* what : {"hospitalizations", "deaths"}) {
    for (const char* stat : {"mean", "mean_lo95", "mean_hi95"}) out << '\t' << what << "_per_100000_" << stat;
  }
  out << "\tschools_closed_share\ttakeoff_share";
  for (std::size_t i = 0; i < kEpidemicOutcomes; ++i) {
    for (const char* stat : {"mean", "lo95", "hi95"}) out << '\t' << kOutcomes[i].name << "_takeoff_" << stat;
  }
  out << '\n';
  for (const Group& g : groups) {
    if (g.rows.empty()) continue;
    const int population = g.rows.front().population;
    out << setup.plan.scenarios[g.scenario].name << program_cell(setup, g.program)
        << keyword_values(base, setup.plan, *g.runs[0], columns) << '\t' << g.runs.size() << '\t'
        << g.rows.size() << '\t' << population;
    for (const Outcome& o : kOutcomes) out << summary_cells(values_of(g.rows, o), o.decimals);
    for (std::size_t i : {std::size_t{1}, std::size_t{2}}) {
      std::vector<double> per_100000 = values_of(g.rows, kOutcomes[i]);
      for (double& v : per_100000) v = population > 0 ? v * 100000.0 / population : 0;
      out << interval_cells(per_100000, 3);
    }
    std::size_t closed = 0, took_off = 0;
    std::vector<SimulationRow> taken;
    for (const SimulationRow& row : g.rows) {
      closed += row.closure.schools > 0 ? 1 : 0;
      if (row.report->attack_overall >= takeoff) taken.push_back(row);
    }
    took_off = taken.size();
    const double n = static_cast<double>(g.rows.size());
    out << '\t' << fixed(static_cast<double>(closed) / n, 6) << '\t'
        << fixed(static_cast<double>(took_off) / n, 6);
    for (std::size_t i = 0; i < kEpidemicOutcomes; ++i)
      out << interval_cells(values_of(taken, kOutcomes[i]), kOutcomes[i].decimals);
    out << '\n';
  }
  return out.str();
}

/// Simulations paired by replicate and simulation number: both start from the same point of the stream.
std::string differences_table(const SweepSetup& setup, const std::vector<Group>& groups,
                              std::size_t reference,
                              std::vector<std::pair<std::string, std::optional<MeanInterval>>>& attack) {
  std::ostringstream out;
  out << "scenario" << (setup.programs.size() > 1 ? "\tprogram" : "") << "\treference\tpairs";
  for (std::size_t i = 0; i < kEpidemicOutcomes; ++i) {
    for (const char* stat : {"mean", "lo95", "hi95"}) out << '\t' << kOutcomes[i].name << "_diff_" << stat;
  }
  out << '\n';
  for (const Group& g : groups) {
    if (g.scenario == reference) continue;
    const auto ref = std::find_if(groups.begin(), groups.end(), [&](const Group& r) {
      return r.scenario == reference && r.program == g.program;
    });
    if (ref == groups.end()) continue;
    std::map<std::pair<int, int>, const SimulationRow*> by_key;
    for (const SimulationRow& row : ref->rows) by_key[{row.run->replicate, row.simulation}] = &row;
    std::vector<std::pair<const SimulationRow*, const SimulationRow*>> pairs;
    for (const SimulationRow& row : g.rows) {
      const auto it = by_key.find({row.run->replicate, row.simulation});
      if (it != by_key.end()) pairs.emplace_back(&row, it->second);
    }
    out << setup.plan.scenarios[g.scenario].name << program_cell(setup, g.program) << '\t'
        << setup.plan.scenarios[reference].name << '\t' << pairs.size();
    for (std::size_t i = 0; i < kEpidemicOutcomes; ++i) {
      std::vector<double> differences;
      for (const auto& [row, ref_row] : pairs)
        differences.push_back(*kOutcomes[i].value(*row) - *kOutcomes[i].value(*ref_row));
      out << interval_cells(differences, kOutcomes[i].decimals);
      if (i == 0) {
        for (double& d : differences) d *= 100;
        attack.emplace_back(g.label, mean_interval(differences));
      }
    }
    out << '\n';
  }
  return out.str();
}

/// Every column of every table: its unit and what it means.
std::string columns_table(const SweepSetup& setup, bool differences) {
  std::ostringstream out;
  out << "table\tcolumn\tunit\tmeaning\n";
  auto row = [&](const char* table, const std::string& column, const char* unit, const std::string& meaning) {
    out << table << '\t' << column << '\t' << unit << '\t' << meaning << '\n';
  };
  const char* tables[] = {"simulations.tsv", "scenarios.tsv", "differences.tsv", "daily.tsv"};
  for (const char* t : tables) {
    if (std::string(t) == "differences.tsv" && !differences) continue;
    row(t, "scenario", "name", "the scenario: a row of the plan");
    if (setup.programs.size() > 1) row(t, "program", "name", "orvane_bas or orvane_itv");
  }
  for (const char* t : {"simulations.tsv", "daily.tsv"}) {
    row(t, "replicate", "number",
        "the replicate, 1 to K (1 without --replicates): replicate k starts (k-1) x 2^31/K generator steps "
        "after replicate 1");
    row(t, "simulation", "number", "the simulation within its run, 1 to the run's simulations");
  }
  for (const std::string& k : keyword_columns(setup.plan, true))
    row("simulations.tsv", k, "keyword value",
        k == "seed" ? "the run's seed as the unsigned generator state"
                    : "the value of keyword " + k + " in the run");
  row("simulations.tsv", "infections", "persons",
      "persons infected after day 0 (the initial infectives are not counted)");
  row("simulations.tsv", "hospitalizations", "persons", "persons hospitalized");
  row("simulations.tsv", "deaths", "persons", "persons who died");
  row("simulations.tsv", "attack_unvaccinated", "share",
      "share of the unvaccinated persons of age classes 1-4 infected, initial infectives included");
  row("simulations.tsv", "attack_vaccinated", "share",
      "share of the vaccinated persons infected, initial infectives included");
  row("simulations.tsv", "attack_overall", "share",
      "share of all persons of age classes 1-4 infected, initial infectives included");
  row("simulations.tsv", "school_closing", "yes/no",
      "whether any school closed, as the program's Closing lines say (either program)");
  row("simulations.tsv", "peak_day", "day", "the first day with the most new infections");
  row("simulations.tsv", "peak_infections", "persons", "new infections on the peak day");
  row("simulations.tsv", "first_closure_day", "day",
      "the first day a school was closed; NA when none closed");
  row("simulations.tsv", "schools_closed", "schools", "schools closed on at least one day");
  row("simulations.tsv", "school_days_closed", "school-days", "days closed, summed over the schools");
  row("simulations.tsv", "took_off", "yes/no", "whether attack_overall reached the --takeoff share");
  row("simulations.tsv", "run_steps", "steps",
      "random generator steps of the whole run (all its simulations, from its seed); NA when not told");
  for (const std::string& k : keyword_columns(setup.plan, false))
    row("scenarios.tsv", k, "keyword value", "the value of keyword " + k + " in the scenario");
  row("scenarios.tsv", "runs", "runs", "complete runs of the scenario (replicates)");
  row("scenarios.tsv", "simulations", "simulations", "simulations summarised, over all its runs");
  row("scenarios.tsv", "population", "persons", "persons in the town");
  for (const Outcome& o : kOutcomes) {
    const std::string n = o.name;
    const std::string over =
        n == "first_closure_day" ? " over the simulations in which a school closed" : " over the simulations";
    row("scenarios.tsv", n + "_mean", "as in simulations.tsv", "mean" + over);
    row("scenarios.tsv", n + "_sd", "as in simulations.tsv", "standard deviation (n - 1)" + over);
    for (const char* p : {"p2.5", "p50", "p97.5"})
      row("scenarios.tsv", n + "_" + p, "as in simulations.tsv",
          std::string("percentile, linear between order statistics") + over);
    row("scenarios.tsv", n + "_mean_lo95", "as in simulations.tsv",
        "lower end of the 95% interval of the mean: mean - t(0.975, n-1) sd / sqrt(n)");
    row("scenarios.tsv", n + "_mean_hi95", "as in simulations.tsv",
        "upper end of the 95% interval of the mean: mean + t(0.975, n-1) sd / sqrt(n)");
  }
  for (const char* what : {"hospitalizations", "deaths"}) {
    row("scenarios.tsv", std::string(what) + "_per_100000_mean", "per 100,000 persons",
        std::string(what) + " per 100,000 persons, mean over the simulations");
    row("scenarios.tsv", std::string(what) + "_per_100000_mean_lo95", "per 100,000 persons",
        "lower end of the 95% interval of that mean");
    row("scenarios.tsv", std::string(what) + "_per_100000_mean_hi95", "per 100,000 persons",
        "upper end of the 95% interval of that mean");
  }
  row("scenarios.tsv", "schools_closed_share", "share",
      "share of the simulations in which any school closed");
  row("scenarios.tsv", "takeoff_share", "share",
      "share of the simulations whose attack_overall reached the --takeoff share");
  for (std::size_t i = 0; i < kEpidemicOutcomes; ++i) {
    const std::string n = kOutcomes[i].name;
    row("scenarios.tsv", n + "_takeoff_mean", "as in simulations.tsv",
        "mean over the simulations that took off");
    row("scenarios.tsv", n + "_takeoff_lo95", "as in simulations.tsv",
        "lower end of the 95% interval of that mean");
    row("scenarios.tsv", n + "_takeoff_hi95", "as in simulations.tsv",
        "upper end of the 95% interval of that mean");
  }
  if (differences) {
    row("differences.tsv", "reference", "name", "the --reference scenario");
    row("differences.tsv", "pairs", "simulations",
        "simulations paired by replicate and simulation number (simulation 1 of each replicate starts from "
        "the same point of the stream in both; a later one where its run's previous simulation ended)");
    for (std::size_t i = 0; i < kEpidemicOutcomes; ++i) {
      const std::string n = kOutcomes[i].name;
      row("differences.tsv", n + "_diff_mean", "as in simulations.tsv",
          "mean of scenario minus reference over the pairs");
      row("differences.tsv", n + "_diff_lo95", "as in simulations.tsv",
          "lower end of the 95% interval of that mean (Student t over the pairs)");
      row("differences.tsv", n + "_diff_hi95", "as in simulations.tsv",
          "upper end of the 95% interval of that mean (Student t over the pairs)");
    }
  }
  row("runs.tsv", "run", "name", "the run's directory under runs/");
  row("runs.tsv", "scenario", "name", "the scenario: a row of the plan");
  if (setup.programs.size() > 1) row("runs.tsv", "program", "name", "orvane_bas or orvane_itv");
  row("runs.tsv", "replicate", "number", "as in simulations.tsv");
  row("runs.tsv", "seed", "keyword value", "the run's seed as the unsigned generator state");
  row("runs.tsv", "outcome", "word",
      "complete (in the tables), failed, started (a Slurm task began it, no end recorded) or pending");
  row("runs.tsv", "steps", "steps", "random generator steps the whole run took; NA when not told");
  row("runs.tsv", "steps_room", "steps",
      "steps from the run's first state to the next replicate's: 2^31/K, the last replicate the rest of the "
      "2^31 cycle; 2^31 without replicates");
  row("runs.tsv", "into_next_replicate", "yes/no",
      "whether steps passed steps_room: the run drew what the next replicate draws (or, alone, repeated its "
      "own draws)");
  row("daily.tsv", "run", "name", "the run's directory under runs/");
  row("daily.tsv", "day", "day", "day of the simulation, 1 to 84");
  row("daily.tsv", "infections", "persons", "new infections that day (initial infectives not counted)");
  row("daily.tsv", "hospitalizations", "persons", "new hospitalizations that day");
  row("daily.tsv", "deaths", "persons", "deaths that day");
  row("daily.tsv", "infections_ag1 ... deaths_ag9", "persons",
      "the same by age group 1 to 9 (column 4 of pop.dat)");
  return out.str();
}

/// The daily counts of every run, with the scenario, program and replicate for joins.
std::string daily_table(const SweepSetup& setup, const std::vector<Group>& groups) {
  std::ostringstream out;
  out << "scenario" << (setup.programs.size() > 1 ? "\tprogram" : "") << "\treplicate\t";
  std::ostringstream body;
  std::vector<plot::LabeledRun> one(1);
  std::string header;
  for (const Group& g : groups) {
    for (std::size_t r = 0; r < g.runs.size(); ++r) {
      one[0] = {g.runs[r]->name, g.reports[r]};
      std::ostringstream table;
      plot::write_daily_table(table, one);
      const std::string text = table.str();
      const auto first_end = text.find('\n');
      header = text.substr(0, first_end);
      const std::string prefix = setup.plan.scenarios[g.scenario].name + program_cell(setup, g.program) +
                                 "\t" + std::to_string(std::max(g.runs[r]->replicate, 1)) + "\t";
      for (std::size_t start = first_end + 1; start < text.size();) {
        const auto end = text.find('\n', start);
        body << prefix << text.substr(start, end - start + 1);
        start = end + 1;
      }
    }
  }
  if (header.empty()) {
    std::ostringstream table;
    plot::write_daily_table(table, {});
    header = table.str().substr(0, table.str().find('\n'));
  }
  out << header << '\n' << body.str();
  return out.str();
}

const char* outcome_name(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::kComplete:
      return "complete";
    case RunOutcome::kFailed:
      return "failed";
    case RunOutcome::kStarted:
      return "started";
    case RunOutcome::kPending:
      break;
  }
  return "pending";
}

/// Every run of the sweep, whatever became of it, with the generator steps it took and the room its
/// replicate has before the next one's first draw.
std::string runs_table(const SweepSetup& setup, const BaseInputs& base, const std::vector<Run>& runs) {
  std::ostringstream out;
  out << "run\tscenario" << (setup.programs.size() > 1 ? "\tprogram" : "")
      << "\treplicate\tseed\toutcome\tsteps\tsteps_room\tinto_next_replicate\n";
  for (const Run& run : runs) {
    const auto steps = run_steps(run);
    const std::uint64_t room = replicate_room(setup.replicates, std::max(run.replicate, 1));
    out << run.name << '\t' << setup.plan.scenarios[run.scenario].name << program_cell(setup, run.program)
        << '\t' << std::max(run.replicate, 1) << keyword_values(base, setup.plan, run, {"seed"}) << '\t'
        << outcome_name(run_outcome(run)) << '\t' << (steps ? std::to_string(*steps) : "NA") << '\t' << room
        << '\t' << (steps ? (*steps > room ? "yes" : "no") : "NA") << '\n';
  }
  return out.str();
}

std::string and_list(const std::vector<int>& numbers) {
  std::string text;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) text += i + 1 == numbers.size() ? " and " : ", ";
    text += std::to_string(numbers[i]);
  }
  return text;
}

/// One line for each scenario (and program) of which a replicate took more steps than its room: its last
/// draws are the next replicate's first, so the two are not independent.
std::vector<std::string> stream_warnings(const SweepSetup& setup, const std::vector<Run>& runs) {
  std::vector<std::string> warnings;
  std::map<std::pair<std::size_t, int>, std::vector<const Run*>> groups;
  for (const Run& run : runs) groups[{run.scenario, static_cast<int>(run.program)}].push_back(&run);
  for (const auto& [key, members] : groups) {
    std::vector<int> over;
    std::uint64_t most = 0;
    int most_by = 0;
    for (const Run* run : members) {
      const auto steps = run_steps(*run);
      const int k = std::max(run->replicate, 1);
      if (!steps || *steps <= replicate_room(setup.replicates, k)) continue;
      over.push_back(k);
      if (*steps > most) {
        most = *steps;
        most_by = k;
      }
    }
    if (over.empty()) continue;
    std::string who = "scenario " + setup.plan.scenarios[key.first].name;
    if (setup.programs.size() > 1)
      who += std::string(" (") + program_name(static_cast<Variant>(key.second)) + ")";
    const int k_count = setup.replicates;
    std::string text = who + ": ";
    if (k_count <= 1) {
      text += "its run took " + std::to_string(most) +
              " generator steps, more than the generator's cycle of 2^31 = 2147483648: its later draws "
              "repeat its first ones; fewer simulations per run avoid it";
    } else {
      text += std::string(over.size() == 1 ? "replicate " : "replicates ") + and_list(over) + " of " +
              std::to_string(k_count) +
              " took more generator steps than lie between replicate starts (2^31/" +
              std::to_string(k_count) + " = " + std::to_string(replicate_spacing(k_count)) + "; the most, " +
              std::to_string(most) + ", by replicate " + std::to_string(most_by) +
              "): each ran into the next replicate's draws, so they are not independent; fewer replicates or "
              "fewer simulations per run avoid it";
    }
    warnings.push_back(text);
  }
  return warnings;
}

/// All simulations of a group as one run, for the bands of the epidemic curve.
RunReports pooled(const Group& g) {
  RunReports all;
  for (const RunReports& r : g.reports) {
    all.simulations.insert(all.simulations.end(), r.simulations.begin(), r.simulations.end());
  }
  return all;
}

plot::Chart curves_chart(const std::vector<Group>& groups, plot::ChartSize size) {
  const std::string name = "sweep-epidemic-curves";
  std::ostringstream s;
  s << "# Daily new infections of every scenario: mean over its simulations, band from the fewest to the "
       "most.\n"
       "# Drawn by orvane_sweep; run \"gnuplot "
    << name << ".gp\" in this directory to draw it again.\n\n";
  for (std::size_t i = 0; i < groups.size(); ++i) {
    s << "$g" << i + 1 << " << EOD\n# day\tmean\tmin\tmax\n";
    const auto bands = plot::infection_bands(pooled(groups[i]), false);
    for (std::size_t d = 0; d < bands.size(); ++d) {
      s << d + 1 << '\t' << plot::number(bands[d].mean) << '\t' << plot::number(bands[d].min) << '\t'
        << plot::number(bands[d].max) << '\n';
    }
    s << "EOD\n";
  }
  s << "set title \"Daily new infections by scenario\"\nset xlabel \"Day of the simulation\"\n"
       "set ylabel \"New infections per day (persons)\"\n"
    << "set xrange [1:" << kDaysPerRun << "]\nset xtics 7\nset yrange [0:*]\nset grid\n"
    << "set key outside right top vertical\nset style fill transparent solid 0.15 noborder\n";
  s << plot::drawing_begin(name, size) << "  plot ";
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const char* color = plot::run_color(i);
    s << (i ? ", \\\n       " : "") << "$g" << i + 1 << " using 1:3:4 with filledcurves lc rgb \"" << color
      << "\" notitle, \\\n       $g" << i + 1 << " using 1:2 with lines lw 2 lc rgb \"" << color
      << "\" title " << plot::gnuplot_string(groups[i].label);
  }
  s << "\n" << plot::drawing_end();
  return {name, s.str()};
}

/// The one keyword the plan varies, if exactly one does.
std::optional<std::size_t> varied_keyword(const Plan& plan) {
  std::optional<std::size_t> varied;
  for (std::size_t c = 0; c < plan.keywords.size(); ++c) {
    std::set<std::string> values;
    for (const Scenario& sc : plan.scenarios) values.insert(sc.cells[c]);
    if (values.size() < 2) continue;
    if (varied) return std::nullopt;
    varied = c;
  }
  return varied;
}

/// The overall attack rate of every scenario, on a categorical axis in plan order: a value such as 2 for
/// "never" is a name there, not a point joined by a line to real thresholds. Points: the mean with the 95%
/// interval of the mean; beside them the 2.5-97.5 percentile range of single simulations.
plot::Chart attack_chart(const SweepSetup& setup, const std::vector<Group>& groups, plot::ChartSize size) {
  const std::string name = "sweep-attack-rate";
  const auto varied = varied_keyword(setup.plan);
  const std::string axis = varied ? setup.plan.keywords[*varied] : "scenario";
  std::ostringstream s;
  s << "# Overall attack rate by scenario, in plan order: mean over the simulations with the 95% interval "
       "of\n"
       "# the mean, and the 2.5-97.5 percentile range of single simulations. Drawn by orvane_sweep; run\n"
       "# \"gnuplot "
    << name << ".gp\" to draw it again.\n\n";
  for (Variant program : setup.programs) {
    s << "$" << (program == Variant::kIntervention ? "itv" : "bas")
      << " << EOD\n# "
         "position\tmean_percent\tmean_lo95_percent\tmean_hi95_percent\tp2.5_percent\tp97.5_percent\n";
    for (const Group& g : groups) {
      if (g.program != program || g.rows.empty()) continue;
      std::vector<double> attack;
      for (const SimulationRow& row : g.rows) attack.push_back(100 * row.report->attack_overall);
      const Summary sum = summarize(attack);
      const auto interval = mean_interval(attack);
      s << g.scenario + 1 << '\t' << plot::number(sum.mean) << '\t'
        << plot::number(interval ? interval->lo : sum.mean) << '\t'
        << plot::number(interval ? interval->hi : sum.mean) << '\t' << plot::number(sum.p025) << '\t'
        << plot::number(sum.p975) << '\n';
    }
    s << "EOD\n";
  }
  s << "set title " << plot::gnuplot_string("Overall attack rate by " + axis) << "\n"
    << "set xlabel " << plot::gnuplot_string(axis) << "\nset ylabel \"Persons infected (%)\"\n"
    << "set xrange [0.5:" << setup.plan.scenarios.size() + 0.5 << "]\nset yrange [0:*]\nset grid ytics\n"
    << "set key top right\nset xtics (";
  for (std::size_t i = 0; i < setup.plan.scenarios.size(); ++i) {
    const Scenario& sc = setup.plan.scenarios[i];
    // The value, with the scenario's own name where it says more ("never (2)").
    std::string label = sc.name;
    if (varied && sc.cells[*varied] != sc.name) label += " (" + sc.cells[*varied] + ")";
    s << (i ? ", " : "") << plot::gnuplot_string(label) << ' ' << i + 1;
  }
  s << ")\n" << plot::drawing_begin(name, size) << "  plot ";
  for (std::size_t i = 0; i < setup.programs.size(); ++i) {
    const bool itv = setup.programs[i] == Variant::kIntervention;
    const std::string data = itv ? "$itv" : "$bas";
    const double shift = setup.programs.size() > 1 ? (i ? 0.08 : -0.08) : 0;
    const std::string x = "($1" + std::string(shift < 0 ? "" : "+") + plot::number(shift);
    s << (i ? ", \\\n       " : "") << data << " using " << x
      << "+0.04):2:5:6 with yerrorbars pt 0 lw 1 lc rgb \"" << plot::run_color(i) << "\" title "
      << plot::gnuplot_string(std::string(program_name(setup.programs[i])) + ": 2.5-97.5% of simulations")
      << ", \\\n       " << data << " using " << x << "):2:3:4 with yerrorbars pt 7 lw 2 lc rgb \""
      << plot::run_color(i) << "\" title "
      << plot::gnuplot_string(std::string(program_name(setup.programs[i])) + ": mean, 95% interval");
  }
  s << "\n" << plot::drawing_end();
  return plot::Chart{name, s.str()};
}

/// The paired differences of the attack rate against the reference, with their 95% intervals.
plot::Chart differences_chart(const std::string& reference,
                              const std::vector<std::pair<std::string, std::optional<MeanInterval>>>& attack,
                              plot::ChartSize size) {
  const std::string name = "sweep-differences";
  std::ostringstream s;
  s << "# Overall attack rate of each scenario minus that of the reference, paired by replicate and\n"
       "# simulation: mean difference with its 95% interval. Drawn by orvane_sweep.\n\n"
       "$d << EOD\n# position\tmean_percent_points\tlo95\thi95\n";
  for (std::size_t i = 0; i < attack.size(); ++i) {
    const auto& in = attack[i].second;
    if (!in) continue;
    s << i + 1 << '\t' << plot::number(in->mean) << '\t' << plot::number(in->lo) << '\t'
      << plot::number(in->hi) << '\n';
  }
  // Zero is in view, so that an interval that holds it reads as "no difference shown".
  double lowest = 0, highest = 0;
  for (const auto& [label, in] : attack) {
    if (!in) continue;
    lowest = std::min(lowest, in->lo);
    highest = std::max(highest, in->hi);
  }
  const double margin = (highest - lowest) * 0.1 + 0.1;
  s << "EOD\nset yrange [" << plot::number(lowest - margin) << ":" << plot::number(highest + margin) << "]\n";
  s << "set title "
    << plot::gnuplot_string("Overall attack rate against " + reference + ", paired differences")
    << "\nset ylabel \"Difference (percentage points)\"\nset xrange [0.5:" << attack.size() + 0.5
    << "]\nset grid ytics\nset xzeroaxis lw 2\nset key top right\nset xtics (";
  for (std::size_t i = 0; i < attack.size(); ++i)
    s << (i ? ", " : "") << plot::gnuplot_string(attack[i].first) << ' ' << i + 1;
  s << ")\n"
    << plot::drawing_begin(name, size) << "  plot $d using 1:2:3:4 with yerrorbars pt 7 lw 2 lc rgb \""
    << plot::run_color(0) << "\" title 'mean difference, 95% interval'\n"
    << plot::drawing_end();
  return {name, s.str()};
}

}  // namespace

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
  std::map<std::pair<std::size_t, int>, Group> by_key;
  for (const Run& run : runs) {
    if (run_outcome(run) != RunOutcome::kComplete) continue;
    Group& g = by_key[{run.scenario, static_cast<int>(run.program)}];
    g.scenario = run.scenario;
    g.program = run.program;
    g.label = setup.plan.scenarios[run.scenario].name;
    if (setup.programs.size() > 1) g.label += std::string(" (") + program_name(run.program) + ")";
    g.runs.push_back(&run);
    g.reports.push_back(plot::read_run(run.directory, false));
  }
  std::vector<Group> groups;
  for (auto& [key, g] : by_key) groups.push_back(std::move(g));
  for (Group& g : groups) {
    for (std::size_t r = 0; r < g.runs.size(); ++r) {
      const RunReports& reports = g.reports[r];
      const auto closures =
          read_closure_costs(g.runs[r]->directory / kStdoutFile, reports.simulations.size());
      for (std::size_t s = 0; s < reports.simulations.size(); ++s) {
        SimulationRow row;
        row.run = g.runs[r];
        row.simulation = static_cast<int>(s + 1);
        row.report = &reports.simulations[s];
        row.closure = closures[s];
        row.population = options.population;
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

  std::optional<std::size_t> reference;
  if (options.reference) {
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
