// orvane_fit: calibrates keywords of orvane_bas or orvane_itv to observed counts by approximate Bayesian
// computation (sequential Monte Carlo), running its simulations on the sweep's engines.

#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>

#include "draw_charts.hpp"
#include "file_io.hpp"
#include "fit_options.hpp"
#include "fit_output.hpp"
#include "script_text.hpp"
#include "sweep_output.hpp"

using namespace orvane::fit;
namespace sweep = orvane::sweep;
using orvane::Variant;

int main(int argc, char** argv) {
  FitOptions o;
  // A status from option parsing ends the program with that status; an empty result means o is
  // filled and the fit goes on.
  if (const auto status = parse_fit_options({argv + 1, argv + argc}, o)) return *status;
  const Variant variant = o.program == "itv" ? Variant::kIntervention : Variant::kBaseline;
  const auto wall_start = std::chrono::steady_clock::now();
  try {
    const sweep::Programs programs = fit_programs(variant, o.programs_dir);
    FitSetup setup = read_fit_setup(o, variant);
    // The output path is checked before the lock is taken, so a refused path is never locked or
    // claimed.
    if (const auto problem = path_problem(o, setup.out, programs.of(variant))) return refuse(*problem);
    std::optional<sweep::OutputLock> lock;
    try {
      lock.emplace(setup.out);
    } catch (const sweep::PlanError& e) {
      // The lock is the sweep's: it speaks of orvane_sweep, but a fit may hold it as well.
      std::string message = e.what();
      const std::string sweep_only = "another orvane_sweep is working";
      // Only the first occurrence of the phrase is reworded; a lock message without it is passed
      // on unchanged.
      if (const auto at = message.find(sweep_only); at != std::string::npos)
        message.replace(at, sweep_only.size(), "another orvane_fit (or orvane_sweep) is working");
      return refuse(message);
    }
    claim_fit_directory(setup.out, fit_identity(o, setup));
    BatchRunner runner(setup, programs, engines_for(o, programs), o.retry_failed);
    AbcSettings settings = abc_settings(o);
    const AbcResult result = run_abc(
        settings, prior_of(setup),
        [&](int g, std::size_t b, const std::vector<Candidate>& c) { return runner.evaluate(g, b, c); });
    // A stopped fit reports the runner's message and exits with its status, writing no results.
    if (result.stopped) {
      std::cerr << "orvane_fit: " << runner.message() << '\n';
      return runner.status();
    }
    if (!result.end_note.empty()) std::cerr << "orvane_fit: " << result.end_note << '\n';
    // An end note alone is not a result: without a completed generation there is nothing to write.
    if (result.generations.empty()) return refuse("no generation was completed; nothing to report");
    const fs::path results = setup.out / "results";
    std::vector<std::string> charts;
    std::string chart_problem;
    // Tables and charts are written into the directory replace_results hands over. A chart problem
    // is kept as text, not thrown, so the tables still reach results.
    sweep::replace_results(setup.out, [&](const fs::path& fresh) {
      charts = write_fit_results(setup, result.generations, settings.seed, o.plan_rows, fresh);
      if (o.charts) chart_problem = sweep::draw_charts(fresh, results, charts, "orvane_fit");
    });
    // The tables are listed whether or not each file was written, while the charts below are
    // listed only when present.
    for (const char* table : {"estimates.tsv", "posterior.tsv", "generations.tsv", "posterior-plan.tsv",
                              "fitted/baseline.txt", "fitted/intervention.txt"})
      std::cout << (results / table).string() << '\n';
    for (const std::string& chart : charts) {
      for (const char* ending : {".gp", ".png", ".svg"}) {
        std::error_code ec;
        // ec absorbs filesystem errors, so a failed check just leaves that file out of the list.
        if (fs::is_regular_file(results / (chart + ending), ec))
          std::cout << (results / (chart + ending)).string() << '\n';
      }
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    std::fprintf(stderr, "orvane_fit: %zu generations; %zu runs started by this call; %.1f s\n",
                 result.generations.size(), runner.runs_started(), wall);
    // A chart problem still fails the call, but only after the tables were written and listed.
    if (!chart_problem.empty()) return refuse(chart_problem);
    return 0;
  } catch (const std::exception& e) {
    return refuse(e.what());
  }
}
