// summary.out.
#include "reports/summary_report.hpp"

#include <cmath>

#include "reports/report_format.hpp"

namespace orvane {
namespace {

struct Spread {
  double mean, stddev, min, max;
};

/// Mean, population standard deviation and range of one attack rate over the simulations; the
/// range starts from [1, 0], the bounds of a share.
Spread spread_of(const std::vector<SimulationResult>& results, double SimulationResult::*field) {
  // Two passes are needed: the first finds the mean, and the second sums squared deviations from
  // it. For example, rates 0.2 and 0.4 give a mean of 0.3, squares of 0.01 + 0.01 and a standard
  // deviation of sqrt(0.02 / 2) = 0.1.
  const auto n = static_cast<double>(results.size());
  double total = 0, max = 0, min = 1;
  for (const SimulationResult& r : results) {
    const double x = r.*field;
    total += x;
    if (x > max) max = x;
    if (x < min) min = x;
  }
  const double mean = total / n;
  double squares = 0;
  for (const SimulationResult& r : results) squares += (r.*field - mean) * (r.*field - mean);
  // The divisor is n, not n - 1, which is what makes this the population form.
  return Spread{mean, std::sqrt(squares / n), min, max};
}

void write_spread(std::FILE* f, const char* label, const Spread& s) {
  std::fprintf(f, "%s: MEAN %f    STDDEV %f   MIN %f   MAX %f\n", label, s.mean, s.stddev, s.min, s.max);
}

}  // namespace

void write_summary(std::FILE* f, const std::string& title, const AttackRates& rates,
                   const OutcomeTally& all_runs, const Community& community, std::int32_t simulations) {
  const std::int32_t n = simulations;
  // The product is taken in 64 bits before it becomes a double, so many simulations of a large
  // community cannot overflow int32. For example, 100 simulations of 50,000,000 persons make
  // 5,000,000,000.
  const double n_popsize = static_cast<double>(std::int64_t{n} * community.popsize);
  std::fprintf(f, "\n");
  std::fprintf(f, "%s\n", title.c_str());
  std::fprintf(f, "AVERAGE ATTACK RATES BY AGE GROUP\n");
  std::fprintf(f, "AGE\tUNVAC\t\tVAC\t\tOVERALL\n");
  // Age classes are numbered from 1. Each class's sums add one attack rate per simulation, so
  // dividing by n gives the average per simulation.
  for (int c = 1; c <= kAgeClasses; ++c) {
    const ClassAttackSums& sums = rates.class_sums[c];
    std::fprintf(f, "%i\t%0.4f\t%0.4f\t%0.4f\n", c, sums.unvaccinated / n, sums.vaccinated / n,
                 sums.overall / n);
  }
  std::fprintf(f, "\n\n\n");
  std::fprintf(f, "AVERAGE OVER ALL %i SIMULATIONS\n", n);
  write_spread(f, "UNVACCINATED", spread_of(rates.results, &SimulationResult::attack_unvaccinated));
  write_spread(f, "VACCINATED", spread_of(rates.results, &SimulationResult::attack_vaccinated));
  write_spread(f, "OVERALL", spread_of(rates.results, &SimulationResult::attack_overall));

  std::fprintf(f, "\nATTACK,HOSPITALIZATION,DEATH RATES BY AGE GROUP\n");
  const auto& groups = all_runs.by_age_group;
  // These collect each outcome over all age groups for the OVERALL line. That line divides by
  // simulations times popsize rather than by the group sizes.
  std::array<std::int64_t, kOutcomeCount> group_totals{};
  for (int g = 1; g <= kAgeGroups; ++g) {
    // The counts are summed over all n simulations, so each group's size is counted n times. For
    // example, 300 infections in a group of 2,000 over 10 simulations give 300 / 20,000 = 0.015.
    const double denominator = static_cast<double>(n) * community.age_group_size[g];
    std::fprintf(f, "AGE GROUP %i: %6.6f\t %6.6f\t %6.6f\n", g, ratio(groups[kInfections][g], denominator),
                 ratio(groups[kHospitalizations][g], denominator), ratio(groups[kDeaths][g], denominator));
    for (const Outcome o : kOutcomes) group_totals[o] += groups[o][g];
  }
  std::fprintf(f, "OVERALL: %6.6f\t %6.6f\t %6.6f\n",
               ratio(static_cast<double>(group_totals[kInfections]), n_popsize),
               ratio(static_cast<double>(group_totals[kHospitalizations]), n_popsize),
               ratio(static_cast<double>(group_totals[kDeaths]), n_popsize));

  // Each resident is counted once per simulation, so the nursing-home figures are shares per
  // resident per simulation.
  const double resident_runs =
      static_cast<double>(static_cast<std::int64_t>(community.nursing_residents.size()) * n);
  std::fprintf(f, "NURSING HOME STATISTICS\n");
  std::fprintf(f, "ILL: %5.5f\tHOSP: %5.5f\tDEAD: %5.5f\n", ratio(rates.nursing_ill, resident_runs),
               ratio(rates.nursing_hosp, resident_runs), ratio(rates.nursing_dead, resident_runs));
}

}  // namespace orvane
