/*
 * Writes a fit's results from its last complete generation: the weighted estimates, the particles,
 * one line per generation, the keyword files with each fitted value at its median, a plan of rows
 * resampled from the posterior, and a gnuplot script for each target column and each parameter.
 * The fit charts rebuild each final particle's run from its generation, batch, candidate index and
 * seed and read its counts back, so those runs' outputs must still be on disk. Reported values
 * come from particle coordinates through the parameters' value() and values_at; the marginal
 * charts bin in particle coordinates and map only the bin edges back.
 */
#include "fit_output.hpp"

#include <cmath>
#include <sstream>

#include "config/keyword_writer.hpp"
#include "file_io.hpp"
#include "fit_random.hpp"
#include "gnuplot.hpp"
#include "script_text.hpp"

namespace orvane::fit {
namespace {

/// The stream of the posterior plan's draws: apart from every generation's.
constexpr std::uint64_t kPlanStream = 0xFFFFFFFFULL;

std::vector<double> weights_of(const GenerationRecord& g) {
  std::vector<double> w;
  for (const Particle& p : g.particles) w.push_back(p.weight);
  return w;
}

// Maps coordinate k of each particle through the parameter's value(), so quantiles taken of these
// are of reported values rather than of the coordinates the particles move in.
std::vector<double> parameter_values(const FitSetup& setup, const GenerationRecord& g, std::size_t k) {
  std::vector<double> v;
  for (const Particle& p : g.particles) v.push_back(setup.parameters[k].value(p.theta[k]));
  return v;
}

/// The fitted keyword files' record: `base` with the medians.
std::string fitted_file(const FitSetup& setup, const std::vector<Estimate>& est, const Parameters& base,
                        KeywordFile file) {
  // The medians follow the estimates' order, which is the parameters' order that apply_values
  // pairs them with.
  std::vector<double> medians;
  for (const Estimate& e : est) medians.push_back(e.median);
  return write_keyword_file(apply_values(base, setup.parameters, medians), file);
}

/// Observed points over the band of the final particles' simulations (2.5%, 50%, 97.5% weighted), one
/// chart for each target column.
std::string fit_chart(const FitSetup& setup, const GenerationRecord& last, std::size_t column) {
  const Target& t = setup.target;
  std::vector<std::vector<double>> series;  // [particle][row]
  for (const Particle& p : last.particles) {
    // The particle's run, named by the same generation, batch, candidate index and seed it ran
    // with.
    const sweep::Run run = candidate_run(setup, last.number, p.batch, p.candidate, p.seed);
    // Simulated counts are scaled by the particle's reported share before the band is taken.
    const double share = reported_share(setup, values_at(setup, p.theta));
    // Needs one value per target period, as the loop below reads s[r] for every period row.
    std::vector<double> s = run_counts(setup, run)[column];
    for (double& v : s) v *= share;
    series.push_back(std::move(s));
  }
  const std::vector<double> w = weights_of(last);
  const std::string name = "fit-" + t.columns[column];
  std::ostringstream gp;
  gp << "# " << tools::comment_text(t.columns[column]) << ": observed counts over the simulated 95% band\n";
  gp << "$band << EOD\n# " << (t.weekly ? "week" : "day") << "\tobserved\tlo95\tmedian\thi95\n";
  for (std::size_t r = 0; r < t.periods.size(); ++r) {
    std::vector<double> at;
    for (const auto& s : series) at.push_back(s[r]);
    // Columns: period, observed, then the 2.5%, 50% and 97.5% weighted quantiles of the simulated
    // counts; the plot fills between columns 3 and 5.
    gp << t.periods[r] << '\t' << plot::number(t.observed[column][r]) << '\t'
       << plot::number(weighted_quantile(at, w, 0.025)) << '\t' << plot::number(weighted_quantile(at, w, 0.5))
       << '\t' << plot::number(weighted_quantile(at, w, 0.975)) << '\n';
  }
  gp << "EOD\n" << plot::drawing_begin(name, {});
  gp << "  set title "
     << plot::gnuplot_string("observed " + t.columns[column] + " and the fitted simulations") << "\n"
     << "  set xlabel '" << (t.weekly ? "week" : "day") << "'\n  set ylabel "
     << plot::gnuplot_string(t.columns[column]) << "\n  set key top right\n  set grid\n"
     << "  plot $band using 1:3:5 with filledcurves lc rgb '#9ecae1' title 'simulated 95%', \\\n"
     << "       $band using 1:4 with lines lw 2 lc rgb '#3182bd' title 'simulated median', \\\n"
     << "       $band using 1:2 with points pt 7 ps 1.2 lc rgb 'black' title 'observed'\n";
  gp << plot::drawing_end();
  return gp.str();
}

/// Each parameter's weighted marginal: a histogram of 20 bins over the prior's range.
std::string marginal_chart(const FitSetup& setup, const GenerationRecord& last, std::size_t k) {
  const FitParameter& p = setup.parameters[k];
  const std::vector<double> w = weights_of(last);
  constexpr int kBins = 20;
  std::vector<double> mass(kBins, 0.0);
  for (std::size_t i = 0; i < last.particles.size(); ++i) {
    // Position within the prior's box in particle coordinates, 0 at low and 1 at high.
    const double x = (last.particles[i].theta[k] - p.low()) / (p.high() - p.low());
    // floor(x * 20) clamped to 0..19: x = 0.37 gives 7.4, bin 7, and a particle exactly at high (x
    // = 1) goes to bin 19 rather than a twenty-first.
    mass[std::min(kBins - 1, std::max(0, static_cast<int>(x * kBins)))] += w[i];
  }
  std::ostringstream gp;
  gp << "# " << tools::comment_text(p.name) << ": posterior weight by bin of the prior's range\n";
  gp << "$bins << EOD\n# from\tto\tweight\n";
  for (int b = 0; b < kBins; ++b) {
    // Edges are spaced evenly in particle coordinates and exponentiated for a log-scale parameter,
    // so the boxes sit at reported values on the log x axis set below.
    auto edge = [&](int i) {
      return p.log_scale ? std::exp(p.low() + (p.high() - p.low()) * i / kBins)
                         : p.low() + (p.high() - p.low()) * i / kBins;
    };
    gp << plot::number(edge(b)) << '\t' << plot::number(edge(b + 1)) << '\t' << plot::number(mass[b]) << '\n';
  }
  gp << "EOD\n" << plot::drawing_begin("marginal-" + std::to_string(k + 1), {});
  // The boxxyerror columns x, y, xlow, xhigh, ylow, yhigh draw each bin from its lower to its
  // upper edge and from 0 up to its weight.
  gp << "  set title " << plot::gnuplot_string("posterior of " + p.name) << "\n  set xlabel "
     << plot::gnuplot_string(p.name) << "\n  set ylabel 'posterior weight'\n"
     << (p.log_scale ? "  set logscale x\n" : "") << "  set style fill solid 0.6\n  set grid\n"
     << "  plot $bins using 1:(0):1:2:(0):3 with boxxyerror lc rgb '#3182bd' notitle\n";
  gp << plot::drawing_end();
  return gp.str();
}

}  // namespace

std::vector<Estimate> estimates(const FitSetup& setup, const GenerationRecord& last) {
  const std::vector<double> w = weights_of(last);
  std::vector<Estimate> out;
  for (std::size_t k = 0; k < setup.parameters.size(); ++k) {
    const std::vector<double> v = parameter_values(setup, last, k);
    // Median, 2.5% and 97.5% quantiles, then mean, in the order estimates_table reads them as
    // median, lo95, hi95 and mean.
    out.push_back({weighted_quantile(v, w, 0.5), weighted_quantile(v, w, 0.025),
                   weighted_quantile(v, w, 0.975), weighted_mean(v, w)});
  }
  return out;
}

std::string estimates_table(const FitSetup& setup, const std::vector<Estimate>& est) {
  std::string text = "parameter\tmedian\tlo95\thi95\tmean\n";
  for (std::size_t k = 0; k < est.size(); ++k) {
    text += setup.parameters[k].name + "\t" + number_text(est[k].median) + "\t" + number_text(est[k].lo95) +
            "\t" + number_text(est[k].hi95) + "\t" + number_text(est[k].mean) + "\n";
  }
  return text;
}

std::string posterior_table(const FitSetup& setup, const GenerationRecord& last) {
  std::string text = "particle";
  for (const FitParameter& p : setup.parameters) text += "\t" + p.name;
  text += "\tseed\tweight\tdistance\n";
  for (std::size_t i = 0; i < last.particles.size(); ++i) {
    const Particle& p = last.particles[i];
    // Particles are numbered from 1 in the order the generation holds them.
    text += std::to_string(i + 1);
    for (double v : values_at(setup, p.theta)) text += "\t" + number_text(v);
    text +=
        "\t" + std::to_string(p.seed) + "\t" + number_text(p.weight) + "\t" + number_text(p.distance) + "\n";
  }
  return text;
}

std::string generations_table(const std::vector<GenerationRecord>& generations) {
  std::string text = "generation\ttolerance\tproposals\tsimulated\tacceptance_rate\tess\n";
  for (const GenerationRecord& g : generations) {
    // Generation 1's infinite tolerance is written as inf rather than passed to number_text.
    text += std::to_string(g.number) + "\t" + (std::isinf(g.tolerance) ? "inf" : number_text(g.tolerance)) +
            "\t" + std::to_string(g.proposals) + "\t" + std::to_string(g.simulated) + "\t" +
            number_text(g.acceptance()) + "\t" + number_text(g.ess()) + "\n";
  }
  return text;
}

std::string posterior_plan(const FitSetup& setup, const GenerationRecord& last, std::uint64_t seed,
                           std::size_t draws) {
  Xoshiro256 stream(seed, kPlanStream, 0);
  std::string text = "scenario";
  for (const std::string& k : changed_keywords(setup.parameters)) text += "\t" + k;
  text += "\tseed\n";
  // Systematic resampling: one uniform offset, then evenly spaced points through the cumulative weights.
  const double offset = stream.uniform();
  double cumulative = last.particles.front().weight;
  std::size_t i = 0;
  for (std::size_t d = 0; d < draws; ++d) {
    // With 4 draws and an offset of 0.3 the points are 0.075, 0.325, 0.575 and 0.825, so a
    // particle of weight w gets about 4w rows; the while loop advances to the particle whose
    // running weight reaches the point, and stops at the last one if rounding leaves the total
    // just under a point.
    const double point = (static_cast<double>(d) + offset) / static_cast<double>(draws);
    while (point > cumulative && i + 1 < last.particles.size()) cumulative += last.particles[++i].weight;
    char name[32];
    // Rows are named draw001 onwards; past 999 the number takes more digits.
    std::snprintf(name, sizeof name, "draw%03zu", d + 1);
    text += name;
    for (const std::string& cell : fitted_cells(setup, values_at(setup, last.particles[i].theta)))
      text += "\t" + cell;
    // Each row's run seed is the plan stream's next draw after the offset, written as a signed
    // 32-bit number.
    text += "\t" + std::to_string(static_cast<std::int32_t>(stream.next32())) + "\n";
  }
  return text;
}

std::vector<std::string> write_fit_results(const FitSetup& setup,
                                           const std::vector<GenerationRecord>& generations,
                                           std::uint64_t seed, std::size_t plan_rows,
                                           const fs::path& directory) {
  // Needs at least one complete generation; every result describes only the last one.
  const GenerationRecord& last = generations.back();
  const std::vector<Estimate> est = estimates(setup, last);
  sweep::write_text(directory / "estimates.tsv", estimates_table(setup, est));
  sweep::write_text(directory / "posterior.tsv", posterior_table(setup, last));
  sweep::write_text(directory / "generations.tsv", generations_table(generations));
  // The directory must exist before the two fitted keyword files are written into it.
  fs::create_directories(directory / "fitted");
  sweep::write_text(directory / "fitted" / "baseline.txt",
                    fitted_file(setup, est, setup.base.baseline, KeywordFile::kBaseline));
  sweep::write_text(directory / "fitted" / "intervention.txt",
                    fitted_file(setup, est, setup.base.intervention, KeywordFile::kIntervention));
  // A plan_rows of 0 gives one plan row per particle.
  sweep::write_text(directory / "posterior-plan.tsv",
                    posterior_plan(setup, last, seed, plan_rows > 0 ? plan_rows : last.particles.size()));
  // The returned names are the scripts' names without .gp: the fit charts in target column order,
  // then marginal-1 onwards in parameter order.
  std::vector<std::string> charts;
  for (std::size_t c = 0; c < setup.target.columns.size(); ++c) {
    charts.push_back("fit-" + setup.target.columns[c]);
    sweep::write_text(directory / (charts.back() + ".gp"), fit_chart(setup, last, c));
  }
  for (std::size_t k = 0; k < setup.parameters.size(); ++k) {
    charts.push_back("marginal-" + std::to_string(k + 1));
    sweep::write_text(directory / (charts.back() + ".gp"), marginal_chart(setup, last, k));
  }
  return charts;
}

}  // namespace orvane::fit
