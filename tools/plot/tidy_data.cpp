/*
 * Writes the two tab-separated tidy tables of one or more runs from their already read reports:
 * each starts with a header line, then gives one row per run, simulation and day, or one row per
 * run and simulation. Rows follow the order of `runs`, then of the simulations in each run's
 * reports, then of their days. Simulations are numbered from 1 by their position.
 */
#include "tidy_data.hpp"

#include <cstdio>

namespace orvane::plot {
namespace {

// Writes only the nine age-group values of a count, each after a tab; the caller writes the totals
// first, so the columns line up with the header.
void write_counts(std::ostream& out, const Count& count) {
  for (int value : count.by_age_group) out << '\t' << value;
}

/// Attack rates keep the six decimals the reports give them.
std::string six_decimals(double value) {
  char text[64];
  // For example 0.1590911 is written as "0.159091".
  std::snprintf(text, sizeof text, "%.6f", value);
  return text;
}

}  // namespace

void write_daily_table(std::ostream& out, const std::vector<LabeledRun>& runs) {
  out << "run\tsimulation\tday\tinfections\thospitalizations\tdeaths";
  for (const char* kind : {"infections", "hospitalizations", "deaths"}) {
    // Nine columns per kind, infections_ag1 to infections_ag9 and so on, in the same kind order as
    // the write_counts calls below.
    for (int g = 1; g <= kAgeGroups; ++g) out << '\t' << kind << "_ag" << g;
  }
  out << '\n';
  for (const LabeledRun& run : runs) {
    for (std::size_t s = 0; s < run.reports.simulations.size(); ++s) {
      for (const DayRow& row : run.reports.simulations[s].days) {
        // The simulation column is the position plus one, so the first simulation of a run is 1.
        out << run.label << '\t' << s + 1 << '\t' << row.day << '\t' << row.infections.total << '\t'
            << row.hospitalizations.total << '\t' << row.deaths.total;
        write_counts(out, row.infections);
        write_counts(out, row.hospitalizations);
        write_counts(out, row.deaths);
        out << '\n';
      }
    }
  }
}

void write_simulation_table(std::ostream& out, const std::vector<LabeledRun>& runs) {
  out << "run\tsimulation\tinfections\thospitalizations\tdeaths\tattack_unvaccinated\tattack_vaccinated\t"
         "attack_overall\tdays\tschool_closing\n";
  for (const LabeledRun& run : runs) {
    for (std::size_t s = 0; s < run.reports.simulations.size(); ++s) {
      const SimulationReport& sim = run.reports.simulations[s];
      // An empty school_closing prints "NA", true "yes", false "no".
      out << run.label << '\t' << s + 1 << '\t' << sim.total_infections << '\t' << sim.total_hospitalizations
          << '\t' << sim.total_deaths << '\t' << six_decimals(sim.attack_unvaccinated) << '\t'
          << six_decimals(sim.attack_vaccinated) << '\t' << six_decimals(sim.attack_overall) << '\t'
          << sim.days_run << '\t' << (sim.school_closing ? (*sim.school_closing ? "yes" : "no") : "NA")
          << '\n';
    }
  }
}

}  // namespace orvane::plot
