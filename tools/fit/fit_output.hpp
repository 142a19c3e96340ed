#pragma once
// What a fit leaves in OUT/results: the estimates, the final particles, the generations, the fitted keyword
// files, a sweep plan of posterior draws and the chart scripts.

#include <filesystem>
#include <string>
#include <vector>

#include "abc_smc.hpp"
#include "fit_runs.hpp"

namespace orvane::fit {

/// One parameter's posterior summary, in the parameter's own units.
struct Estimate {
  double median = 0, lo95 = 0, hi95 = 0, mean = 0;
};

/// The weighted median, 2.5% and 97.5% quantiles and mean of each parameter over `last`'s particles.
std::vector<Estimate> estimates(const FitSetup& setup, const GenerationRecord& last);

std::string estimates_table(const FitSetup& setup, const std::vector<Estimate>& estimates);
std::string posterior_table(const FitSetup& setup, const GenerationRecord& last);
std::string generations_table(const std::vector<GenerationRecord>& generations);

/// A sweep plan of `draws` rows drawn from the weighted particles (systematic resampling from the fit's
/// seed), each with a seed of its own: "scenario", the fitted keywords, "seed".
std::string posterior_plan(const FitSetup& setup, const GenerationRecord& last, std::uint64_t seed,
                           std::size_t draws);

/// Writes every result into `directory`; returns the names of the charts whose scripts it wrote.
/// `plan_rows` rows in posterior-plan.tsv (0: one per particle). Reads the final particles' runs back for the
/// simulated band. Throws on a failed write or read.
std::vector<std::string> write_fit_results(const FitSetup& setup,
                                           const std::vector<GenerationRecord>& generations,
                                           std::uint64_t seed, std::size_t plan_rows,
                                           const fs::path& directory);

}  // namespace orvane::fit
