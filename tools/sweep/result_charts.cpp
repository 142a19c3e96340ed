/*
 * Builds the sweep's three gnuplot scripts as text. Each script embeds its data as named inline
 * blocks, follows them with settings and a single plot command wrapped in plot::drawing_begin and
 * drawing_end, and is returned with its name. curves_chart pools each group's simulations into one
 * band. attack_chart puts scenarios on a categorical x axis in plan order, with one series per
 * program, shifted sideways when two programs share a position. differences_chart draws paired
 * differences that its caller has already computed.
 */
#include "result_charts.hpp"

#include <set>

#include "tidy_data.hpp"

namespace orvane::sweep {

using plot::RunReports;

namespace {

/// All simulations of a group as one run, for the bands of the epidemic curve.
RunReports pooled(const Group& g) {
  // Concatenates the simulations of every run in the group, so the band's fewest and most span all
  // replicates, not one run.
  RunReports all;
  for (const RunReports& r : g.reports) {
    all.simulations.insert(all.simulations.end(), r.simulations.begin(), r.simulations.end());
  }
  return all;
}

}  // namespace

plot::Chart curves_chart(const std::vector<Group>& groups, plot::ChartSize size) {
  const std::string name = "sweep-epidemic-curves";
  std::ostringstream s;
  s << "# Daily new infections of every scenario: mean over its simulations, band from the fewest to the "
       "most.\n"
       "# Drawn by orvane_sweep; run \"gnuplot "
    << name << ".gp\" in this directory to draw it again.\n\n";
  for (std::size_t i = 0; i < groups.size(); ++i) {
    // Blocks are numbered from 1 in group order, and the plot command below refers to them by the
    // same index, so both loops must walk groups alike.
    s << "$g" << i + 1 << " << EOD\n# day\tmean\tmin\tmax\n";
    const auto bands = plot::infection_bands(pooled(groups[i]), false);
    // Day numbers in the block are the 1-based positions in bands.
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
    // Each group draws two series in one color: an untitled filled band between min and max
    // (columns 3 and 4) and the titled mean line (column 2), so the key holds one entry per group.
    s << (i ? ", \\\n       " : "") << "$g" << i + 1 << " using 1:3:4 with filledcurves lc rgb \"" << color
      << "\" notitle, \\\n       $g" << i + 1 << " using 1:2 with lines lw 2 lc rgb \"" << color
      << "\" title " << plot::gnuplot_string(groups[i].label);
  }
  s << "\n" << plot::drawing_end();
  return {name, s.str()};
}

namespace {

/// The one keyword the plan varies, if exactly one does.
std::optional<std::size_t> varied_keyword(const Plan& plan) {
  // A keyword counts as varied when the scenarios hold at least two distinct cells in its column.
  // A second varied column gives no result, and so does none at all.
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

}  // namespace

/// The overall attack rate of every scenario, on a categorical axis in plan order: a value such as 2 for
/// "never" is a name there, not a point joined by a line to real thresholds. Points: the mean with the 95%
/// interval of the mean; beside them the 2.5-97.5 percentile range of single simulations.
plot::Chart attack_chart(const SweepSetup& setup, const std::vector<Group>& groups, plot::ChartSize size) {
  const std::string name = "sweep-attack-rate";
  const auto varied = varied_keyword(setup.plan);
  // With exactly one varied keyword the axis is named after it, otherwise "scenario".
  const std::string axis = varied ? setup.plan.keywords[*varied] : "scenario";
  std::ostringstream s;
  s << "# Overall attack rate by scenario, in plan order: mean over the simulations with the 95% interval "
       "of\n"
       "# the mean, and the 2.5-97.5 percentile range of single simulations. Drawn by orvane_sweep; run\n"
       "# \"gnuplot "
    << name << ".gp\" to draw it again.\n\n";
  // One data block per program in setup.programs, named $itv or $bas; groups of another program or
  // with no simulation rows are left out of it.
  for (Variant program : setup.programs) {
    s << "$" << (program == Variant::kIntervention ? "itv" : "bas")
      << " << EOD\n# "
         "position\tmean_percent\tmean_lo95_percent\tmean_hi95_percent\tp2.5_percent\tp97.5_percent\n";
    for (const Group& g : groups) {
      if (g.program != program || g.rows.empty()) continue;
      std::vector<double> attack;
      // Attack rates are fractions here, scaled to percent.
      for (const SimulationRow& row : g.rows) attack.push_back(100 * row.report->attack_overall);
      const Summary sum = summarize(attack);
      const auto interval = mean_interval(attack);
      // The x position is the scenario's plan index plus one, matching the xtics below, so a
      // scenario with no rows leaves a gap rather than shifting the others.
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
    // The cell is appended only when it differs from the name: scenario "never" with value 2 reads
    // "never (2)", scenario "2" with value 2 reads "2".
    if (varied && sc.cells[*varied] != sc.name) label += " (" + sc.cells[*varied] + ")";
    s << (i ? ", " : "") << plot::gnuplot_string(label) << ' ' << i + 1;
  }
  s << ")\n" << plot::drawing_begin(name, size) << "  plot ";
  for (std::size_t i = 0; i < setup.programs.size(); ++i) {
    const bool itv = setup.programs[i] == Variant::kIntervention;
    const std::string data = itv ? "$itv" : "$bas";
    // With two programs the first sits 0.08 left of each position and the second 0.08 right; a
    // single program gets shift 0.
    const double shift = setup.programs.size() > 1 ? (i ? 0.08 : -0.08) : 0;
    // plot::number writes the minus of a negative shift itself, so only a non-negative one needs
    // "+". For the second program this gives "($1+0.08", closed by "+0.04)" for the percentile
    // bars or by ")" for the mean.
    const std::string x = "($1" + std::string(shift < 0 ? "" : "+") + plot::number(shift);
    // The percentile range is drawn 0.04 right of the mean without a point marker (pt 0), so the
    // two bars of one program stand side by side.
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
  // A scenario without an interval gets no data row but keeps its xtic, so positions stay aligned
  // with labels.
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
  // The margin is a tenth of the span plus 0.1 points, so all-zero data still gets a visible
  // range: lo -1 and hi 3 give margin 0.5 and yrange [-1.5:3.5].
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

}  // namespace orvane::sweep
