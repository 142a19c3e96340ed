/*
 * Turns the grouped simulations into tab-separated text, one function per results file, each
 * returning the whole file as a string for the caller to write. The per-simulation, per-scenario
 * and paired-difference tables walk the same groups and read outcomes through kOutcomes. The runs
 * table and the stream warnings work from the raw run list, so runs that failed or never finished
 * appear there too. Each table's header is built by loops that must run in the same order as the
 * loops that fill its rows, and columns_table repeats those column names in separate strings that
 * have to be kept in step by hand.
 */
#include "result_tables.hpp"

#include <algorithm>
#include <map>
#include <sstream>

#include "tidy_data.hpp"

namespace orvane::sweep {

using plot::SimulationReport;

// Writes one row per simulation. A run holds several simulations, so its keyword cells and
// generator steps are computed once and cached in maps keyed by the run's address.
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
      // Only the first simulation met of a run fills the caches; later ones reuse them, since
      // keyword_values and run_steps take nothing but the run and fixed inputs.
      if (!values.count(&run)) {
        values[&run] = keyword_values(base, setup.plan, run, columns);
        const auto steps = run_steps(run);
        steps_of[&run] = steps ? std::to_string(*steps) : "NA";
      }
      const SimulationReport& sim = *row.report;
      // Cells follow the header order above. A replicate number below 1 is printed as 1. took_off
      // uses >=, so with a takeoff of 0.01 an attack_overall of exactly 0.01 counts as taken off.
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

// Writes one row per scenario and program: every outcome summarised, hospitalizations and deaths
// per 100,000 persons, the shares of simulations with a closure and with take-off, and the
// epidemic outcomes summarised over the taken-off simulations only.
std::string scenarios_table(const SweepSetup& setup, const BaseInputs& base, const std::vector<Group>& groups,
                            double takeoff) {
  // No seed column here: a row stands for many runs, each with its own seed.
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
    // An empty group writes no row, which also keeps n below from being zero.
    if (g.rows.empty()) continue;
    const int population = g.rows.front().population;
    // The keyword cells come from the group's first run, so the plan's columns are taken to be the
    // same in each run of the group.
    out << setup.plan.scenarios[g.scenario].name << program_cell(setup, g.program)
        << keyword_values(base, setup.plan, *g.runs[0], columns) << '\t' << g.runs.size() << '\t'
        << g.rows.size() << '\t' << population;
    for (const Outcome& o : kOutcomes) out << summary_cells(values_of(g.rows, o), o.decimals);
    // Indices 1 and 2 of kOutcomes are written under the header names hospitalizations and deaths,
    // so those two outcomes must stay at those places in kOutcomes.
    for (std::size_t i : {std::size_t{1}, std::size_t{2}}) {
      std::vector<double> per_100000 = values_of(g.rows, kOutcomes[i]);
      // E.g. 12 deaths in a town of 40000 become 12 × 100000 / 40000 = 30; a population of 0 gives
      // 0 instead of a division by zero.
      for (double& v : per_100000) v = population > 0 ? v * 100000.0 / population : 0;
      out << interval_cells(per_100000, 3);
    }
    std::size_t closed = 0, took_off = 0;
    std::vector<SimulationRow> taken;
    for (const SimulationRow& row : g.rows) {
      closed += row.closure.schools > 0 ? 1 : 0;
      // taken holds copies of the rows that reached the take-off share, so the take-off intervals
      // below cover only those; when none took off, interval_cells gets empty vectors.
      if (row.report->attack_overall >= takeoff) taken.push_back(row);
    }
    took_off = taken.size();
    const double n = static_cast<double>(g.rows.size());
    // Shares over all simulations of the group, e.g. 3 closures among 40 simulations give
    // 0.075000.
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
    // Each group other than the reference is compared with the reference group of the same
    // program; without such a group it writes no row at all.
    if (g.scenario == reference) continue;
    const auto ref = std::find_if(groups.begin(), groups.end(), [&](const Group& r) {
      return r.scenario == reference && r.program == g.program;
    });
    if (ref == groups.end()) continue;
    // Keyed by (replicate, simulation); should two reference rows share a key, the later one wins.
    // Simulations missing on either side are left out, so pairs may be fewer than the group's
    // rows.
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
      // Outcome 0 also feeds the chart: the table above keeps the plain differences, while the
      // chart gets them times 100, e.g. 0.25 − 0.20 = 0.05 becomes 5.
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
  // Apart from the names from kOutcomes and keyword_columns, the column names here are separate
  // strings that must match the headers written by the other functions.
  std::ostringstream out;
  out << "table\tcolumn\tunit\tmeaning\n";
  auto row = [&](const char* table, const std::string& column, const char* unit, const std::string& meaning) {
    out << table << '\t' << column << '\t' << unit << '\t' << meaning << '\n';
  };
  // The two ends of a mean's 95% interval, columns PREFIX_lo95 and PREFIX_hi95.
  auto interval_rows = [&](const char* table, const std::string& prefix, const char* unit,
                           const std::string& how) {
    row(table, prefix + "_lo95", unit, "lower end of the 95% interval of that mean" + how);
    row(table, prefix + "_hi95", unit, "upper end of the 95% interval of that mean" + how);
  };
  const char* tables[] = {"simulations.tsv", "scenarios.tsv", "differences.tsv", "daily.tsv"};
  for (const char* t : tables) {
    // differences.tsv is described only when a reference exists, as write_results writes that file
    // only then.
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
  // Same columns as simulations.tsv, seed included; the seed gets its own meaning instead of the
  // keyword wording.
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
    // first_closure_day has no value in simulations without a closure, and values_of skips those,
    // so its summaries cover fewer simulations.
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
    interval_rows("scenarios.tsv", std::string(what) + "_per_100000_mean", "per 100,000 persons", "");
  }
  row("scenarios.tsv", "schools_closed_share", "share",
      "share of the simulations in which any school closed");
  row("scenarios.tsv", "takeoff_share", "share",
      "share of the simulations whose attack_overall reached the --takeoff share");
  for (std::size_t i = 0; i < kEpidemicOutcomes; ++i) {
    const std::string n = kOutcomes[i].name;
    row("scenarios.tsv", n + "_takeoff_mean", "as in simulations.tsv",
        "mean over the simulations that took off");
    interval_rows("scenarios.tsv", n + "_takeoff", "as in simulations.tsv", "");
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
      interval_rows("differences.tsv", n + "_diff", "as in simulations.tsv", " (Student t over the pairs)");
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
  // One dictionary row stands for all the per-age-group columns instead of one row each.
  row("daily.tsv", "infections_ag1 ... deaths_ag9", "persons",
      "the same by age group 1 to 9 (column 4 of pop.dat)");
  return out.str();
}

/// The daily counts of every run, with the scenario, program and replicate for joins.
std::string daily_table(const SweepSetup& setup, const std::vector<Group>& groups) {
  // The columns after the three join columns come from plot::write_daily_table itself, so
  // daily.tsv follows whatever it writes.
  std::ostringstream out;
  out << "scenario" << (setup.programs.size() > 1 ? "\tprogram" : "") << "\treplicate\t";
  std::ostringstream body;
  // Each run is written alone through a one-element vector so its lines can be prefixed with that
  // run's scenario, program and replicate.
  std::vector<plot::LabeledRun> one(1);
  std::string header;
  for (const Group& g : groups) {
    for (std::size_t r = 0; r < g.runs.size(); ++r) {
      one[0] = {g.runs[r]->name, g.reports[r]};
      std::ostringstream table;
      plot::write_daily_table(table, one);
      const std::string text = table.str();
      const auto first_end = text.find('\n');
      // The first line is the column header; the copy kept is the last run's, and it is written
      // once at the top.
      header = text.substr(0, first_end);
      const std::string prefix = setup.plan.scenarios[g.scenario].name + program_cell(setup, g.program) +
                                 "\t" + std::to_string(std::max(g.runs[r]->replicate, 1)) + "\t";
      // Copies every line after the header, line end included, behind the prefix.
      for (std::size_t start = first_end + 1; start < text.size();) {
        const auto end = text.find('\n', start);
        body << prefix << text.substr(start, end - start + 1);
        start = end + 1;
      }
    }
  }
  // With no runs at all, the header is taken from an empty table so daily.tsv still has its
  // columns.
  if (header.empty()) {
    std::ostringstream table;
    plot::write_daily_table(table, {});
    header = table.str().substr(0, table.str().find('\n'));
  }
  out << header << '\n' << body.str();
  return out.str();
}

namespace {

// kPending breaks out of the switch; a value no case names also ends as "pending".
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

}  // namespace

/// Every run of the sweep, whatever became of it, with the generator steps it took and the room its
/// replicate has before the next one's first draw.
std::string runs_table(const SweepSetup& setup, const BaseInputs& base, const std::vector<Run>& runs) {
  std::ostringstream out;
  out << "run\tscenario" << (setup.programs.size() > 1 ? "\tprogram" : "")
      << "\treplicate\tseed\toutcome\tsteps\tsteps_room\tinto_next_replicate\n";
  for (const Run& run : runs) {
    const auto steps = run_steps(run);
    // A replicate number below 1 is treated as replicate 1, both for the room and for the printed
    // replicate.
    const std::uint64_t room = replicate_room(setup.replicates, std::max(run.replicate, 1));
    // into_next_replicate is yes only when the steps exceed the room strictly; steps equal to the
    // room count as fitting, and an unknown step count gives NA.
    out << run.name << '\t' << setup.plan.scenarios[run.scenario].name << program_cell(setup, run.program)
        << '\t' << std::max(run.replicate, 1) << keyword_values(base, setup.plan, run, {"seed"}) << '\t'
        << outcome_name(run_outcome(run)) << '\t' << (steps ? std::to_string(*steps) : "NA") << '\t' << room
        << '\t' << (steps ? (*steps > room ? "yes" : "no") : "NA") << '\n';
  }
  return out.str();
}

namespace {

// Joins numbers as an English list: {2, 3, 5} gives "2, 3 and 5", {2, 3} gives "2 and 3", {4}
// gives "4", an empty list an empty string.
std::string and_list(const std::vector<int>& numbers) {
  std::string text;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) text += i + 1 == numbers.size() ? " and " : ", ";
    text += std::to_string(numbers[i]);
  }
  return text;
}

}  // namespace

/// One line for each scenario (and program) of which a replicate took more steps than its room: its last
/// draws are the next replicate's first, so the two are not independent.
std::vector<std::string> stream_warnings(const SweepSetup& setup, const std::vector<Run>& runs) {
  std::vector<std::string> warnings;
  // Runs are grouped by scenario index and program; the map's order makes the warnings come out in
  // scenario order, then program order.
  std::map<std::pair<std::size_t, int>, std::vector<const Run*>> groups;
  for (const Run& run : runs) groups[{run.scenario, static_cast<int>(run.program)}].push_back(&run);
  for (const auto& [key, members] : groups) {
    std::vector<int> over;
    std::uint64_t most = 0;
    int most_by = 0;
    for (const Run* run : members) {
      const auto steps = run_steps(*run);
      const int k = std::max(run->replicate, 1);
      // Runs without a step count, or within their room, are passed over.
      if (!steps || *steps <= replicate_room(setup.replicates, k)) continue;
      over.push_back(k);
      // Strict comparison: on a tie the replicate met first keeps the mention.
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
    // With at most one replicate there are no other replicates to name, so the warning speaks of
    // the generator's cycle instead.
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

}  // namespace orvane::sweep
