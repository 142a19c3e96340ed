#include "results.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "config/keyword_reader.hpp"
#include "engine/run_state.hpp"
#include "file_io.hpp"
#include "keyword_access.hpp"
#include "run_reports.hpp"
#include "tidy_data.hpp"

namespace orvane::sweep {
namespace {

using plot::LabeledRun;
using plot::RunReports;
using plot::SimulationReport;

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

/// The runs of one scenario and program, with the reports of each complete replicate.
struct Group {
  std::size_t scenario = 0;
  Variant program = Variant::kBaseline;
  std::vector<const Run*> runs;
  std::vector<RunReports> reports;
  std::string label;  ///< scenario name, with the program when the sweep runs both
};

/// The plan's columns as the tables show them; a seed column always, the replicate's own.
std::vector<std::string> keyword_columns(const Plan& plan) {
  std::vector<std::string> columns;
  for (const std::string& k : plan.keywords) {
    if (k != "seed") columns.push_back(k);
  }
  columns.push_back("seed");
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
  for (const std::string& k : columns) text += "\t" + cell(value_text(p, table, k));
  return text;
}

void write_file(const std::filesystem::path& path, const std::string& text) {
  write_text(path, text);
}

std::string simulations_table(const SweepSetup& setup, const BaseInputs& base,
                              const std::vector<Group>& groups) {
  const bool both = setup.programs.size() > 1;
  const auto columns = keyword_columns(setup.plan);
  std::ostringstream out;
  out << "scenario" << (both ? "\tprogram" : "") << "\treplicate\tsimulation";
  for (const std::string& k : columns) out << '\t' << k;
  out << "\tinfections\thospitalizations\tdeaths\tattack_unvaccinated\tattack_vaccinated\tattack_overall"
         "\tschool_closing\tpeak_day\tpeak_infections\n";
  for (const Group& g : groups) {
    for (std::size_t r = 0; r < g.runs.size(); ++r) {
      const Run& run = *g.runs[r];
      const std::string values = keyword_values(base, setup.plan, run, columns);
      for (std::size_t s = 0; s < g.reports[r].simulations.size(); ++s) {
        const SimulationReport& sim = g.reports[r].simulations[s];
        int peak_day = 0;
        int peak = -1;
        for (const plot::DayRow& day : sim.days) {
          if (day.infections.total > peak) {
            peak = day.infections.total;
            peak_day = day.day;
          }
        }
        out << setup.plan.scenarios[g.scenario].name
            << (both ? std::string("\t") + program_name(g.program) : "") << '\t' << std::max(run.replicate, 1)
            << '\t' << s + 1 << values << '\t' << sim.total_infections << '\t' << sim.total_hospitalizations
            << '\t' << sim.total_deaths << '\t' << fixed(sim.attack_unvaccinated, 6) << '\t'
            << fixed(sim.attack_vaccinated, 6) << '\t' << fixed(sim.attack_overall, 6) << '\t'
            << (sim.school_closing ? (*sim.school_closing ? "yes" : "no") : "NA") << '\t' << peak_day << '\t'
            << peak << '\n';
      }
    }
  }
  return out.str();
}

std::string summary_cells(const std::vector<double>& values, int decimals) {
  const Summary s = summarize(values);
  return "\t" + fixed(s.mean, decimals) + "\t" + fixed(s.sd, decimals) + "\t" + fixed(s.p025, decimals) +
         "\t" + fixed(s.p50, decimals) + "\t" + fixed(s.p975, decimals);
}

std::string scenarios_table(const SweepSetup& setup, const BaseInputs& base,
                            const std::vector<Group>& groups) {
  const bool both = setup.programs.size() > 1;
  std::vector<std::string> columns;
  for (const std::string& k : setup.plan.keywords) {
    if (k != "seed") columns.push_back(k);
  }
  std::ostringstream out;
  out << "scenario" << (both ? "\tprogram" : "");
  for (const std::string& k : columns) out << '\t' << k;
  out << "\truns\tsimulations";
  for (const char* what : {"attack_overall", "hospitalizations", "deaths"}) {
    for (const char* stat : {"mean", "sd", "p2.5", "p50", "p97.5"}) out << '\t' << what << '_' << stat;
  }
  out << "\tschools_closed_share\n";
  for (const Group& g : groups) {
    if (g.runs.empty()) continue;
    std::vector<double> attack, hospitalizations, deaths;
    int closed = 0;
    bool closing_known = true;
    for (const RunReports& reports : g.reports) {
      for (const SimulationReport& sim : reports.simulations) {
        attack.push_back(sim.attack_overall);
        hospitalizations.push_back(sim.total_hospitalizations);
        deaths.push_back(sim.total_deaths);
        if (!sim.school_closing) closing_known = false;
        closed += sim.school_closing.value_or(false) ? 1 : 0;
      }
    }
    out << setup.plan.scenarios[g.scenario].name << (both ? std::string("\t") + program_name(g.program) : "")
        << keyword_values(base, setup.plan, *g.runs[0], columns) << '\t' << g.runs.size() << '\t'
        << attack.size() << summary_cells(attack, 6) << summary_cells(hospitalizations, 3)
        << summary_cells(deaths, 3) << '\t'
        << (closing_known && !attack.empty() ? fixed(closed / static_cast<double>(attack.size()), 6) : "NA")
        << '\n';
  }
  return out.str();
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

/// Attack rate against the one numeric keyword the plan varies, with the 2.5-97.5 percentile interval.
std::optional<plot::Chart> attack_chart(const SweepSetup& setup, const std::vector<Group>& groups,
                                        plot::ChartSize size) {
  std::optional<std::size_t> varied;
  for (std::size_t c = 0; c < setup.plan.keywords.size(); ++c) {
    std::set<std::string> values;
    for (const Scenario& sc : setup.plan.scenarios) values.insert(sc.cells[c]);
    if (values.size() < 2) continue;
    if (varied) return std::nullopt;  // more than one keyword varies
    varied = c;
  }
  if (!varied) return std::nullopt;
  const std::string& keyword = setup.plan.keywords[*varied];
  const KeywordShape shape = keyword_shape(baseline_keyword_table(), keyword);
  // A seed is a name for a stream, not a quantity to draw an axis of.
  if (shape.is_title || shape.count != 1 || keyword == "seed") return std::nullopt;
  const std::string name = "sweep-attack-rate";
  std::ostringstream s;
  s << "# Overall attack rate against " << keyword
    << ": mean over the simulations, interval from the 2.5th to\n"
       "# the 97.5th percentile. Drawn by orvane_sweep; run \"gnuplot "
    << name << ".gp\" to draw it again.\n\n";
  for (Variant program : setup.programs) {
    s << "$" << (program == Variant::kIntervention ? "itv" : "bas") << " << EOD\n# " << keyword
      << "\tmean_percent\tp2.5_percent\tp97.5_percent\n";
    std::vector<std::pair<double, Summary>> points;
    for (const Group& g : groups) {
      if (g.program != program) continue;
      const std::string& text = setup.plan.scenarios[g.scenario].cells[*varied];
      if (text.empty() || g.runs.empty()) continue;
      std::vector<double> attack;
      for (const RunReports& r : g.reports) {
        for (const SimulationReport& sim : r.simulations) attack.push_back(100 * sim.attack_overall);
      }
      points.emplace_back(std::strtod(text.c_str(), nullptr), summarize(attack));
    }
    std::sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [x, sum] : points) {
      s << plot::number(x) << '\t' << plot::number(sum.mean) << '\t' << plot::number(sum.p025) << '\t'
        << plot::number(sum.p975) << '\n';
    }
    s << "EOD\n";
  }
  double lowest = 0, highest = 0;
  for (const Group& g : groups) {
    const std::string& text = setup.plan.scenarios[g.scenario].cells[*varied];
    if (text.empty()) continue;
    const double x = std::strtod(text.c_str(), nullptr);
    lowest = lowest == 0 ? x : std::min(lowest, x);
    highest = std::max(highest, x);
  }
  // Thresholds such as 0.01, 0.02, 0.05 and "never" (2) only read apart on a logarithmic axis.
  if (lowest > 0 && highest / lowest >= 20) s << "set logscale x\n";
  s << "set title " << plot::gnuplot_string("Overall attack rate against " + keyword) << "\n"
    << "set xlabel " << plot::gnuplot_string(keyword) << "\nset ylabel \"Persons infected (%)\"\n"
    << "set yrange [0:*]\nset offsets graph 0.05, graph 0.05, 0, 0\nset grid\nset key top right\n";
  s << plot::drawing_begin(name, size) << "  plot ";
  for (std::size_t i = 0; i < setup.programs.size(); ++i) {
    const bool itv = setup.programs[i] == Variant::kIntervention;
    const std::string data = itv ? "$itv" : "$bas";
    s << (i ? ", \\\n       " : "") << data << " using 1:2:3:4 with yerrorlines lw 2 pt 7 lc rgb \""
      << plot::run_color(i) << "\" title "
      << plot::gnuplot_string(std::string(program_name(setup.programs[i])) + ": mean, 2.5-97.5%");
  }
  s << "\n" << plot::drawing_end();
  return plot::Chart{name, s.str()};
}

}  // namespace

Summary summarize(std::vector<double> values) {
  Summary s;
  if (values.empty()) return s;
  std::sort(values.begin(), values.end());
  const double n = static_cast<double>(values.size());
  for (double v : values) s.mean += v;
  s.mean /= n;
  if (values.size() > 1) {
    double squares = 0;
    for (double v : values) squares += (v - s.mean) * (v - s.mean);
    s.sd = std::sqrt(squares / (n - 1));
  }
  const auto quantile = [&](double q) {
    const double h = (n - 1) * q;
    const auto lo = static_cast<std::size_t>(std::floor(h));
    const std::size_t hi = std::min(lo + 1, values.size() - 1);
    return values[lo] + (h - static_cast<double>(lo)) * (values[hi] - values[lo]);
  };
  s.p025 = quantile(0.025);
  s.p50 = quantile(0.5);
  s.p975 = quantile(0.975);
  return s;
}

std::vector<std::string> write_results(const SweepSetup& setup, const BaseInputs& base,
                                       const std::vector<Run>& runs, const std::filesystem::path& results,
                                       plot::ChartSize size) {
  std::map<std::pair<std::size_t, int>, Group> by_key;
  std::vector<LabeledRun> daily;
  for (const Run& run : runs) {
    if (run_outcome(run) != RunOutcome::kComplete) continue;
    Group& g = by_key[{run.scenario, static_cast<int>(run.program)}];
    g.scenario = run.scenario;
    g.program = run.program;
    g.label = setup.plan.scenarios[run.scenario].name;
    if (setup.programs.size() > 1) g.label += std::string(" (") + program_name(run.program) + ")";
    g.runs.push_back(&run);
    g.reports.push_back(plot::read_run(run.directory));
    daily.push_back({run.name, g.reports.back()});
  }
  std::vector<Group> groups;
  for (auto& [key, g] : by_key) groups.push_back(std::move(g));

  std::filesystem::create_directories(results);
  write_file(results / "simulations.tsv", simulations_table(setup, base, groups));
  write_file(results / "scenarios.tsv", scenarios_table(setup, base, groups));
  std::ostringstream days;
  plot::write_daily_table(days, daily);
  write_file(results / "daily.tsv", days.str());

  std::vector<plot::Chart> charts = {curves_chart(groups, size)};
  if (auto chart = attack_chart(setup, groups, size)) charts.push_back(std::move(*chart));
  std::vector<std::string> names;
  for (const plot::Chart& chart : charts) {
    write_file(results / (chart.name + ".gp"), chart.script);
    names.push_back(chart.name);
  }
  return names;
}

}  // namespace orvane::sweep
