#pragma once
// The three outcomes every report counts, and tallies of them: a run's totals and its counts by
// age group, from which the reports take daily, weekly and per-simulation differences.

#include <array>
#include <cstdint>

#include "config/model_sizes.hpp"
#include "engine/run_state.hpp"

namespace orvane {

/// What the reports count, always in this order in their columns and files.
enum Outcome : int { kInfections, kHospitalizations, kDeaths, kOutcomeCount };

inline constexpr std::array<Outcome, kOutcomeCount> kOutcomes = {kInfections, kHospitalizations, kDeaths};

/// Counts by age group 1 to 9; index 0 unused.
using AgeGroupCounts = std::array<std::int32_t, kAgeGroups + 1>;

/// A run's counters of each outcome: `total` counts the current run only, `by_age_group` every
/// run so far (the run state never resets it).
struct OutcomeTally {
  std::array<std::int32_t, kOutcomeCount> total{};
  std::array<AgeGroupCounts, kOutcomeCount> by_age_group{};
};

inline OutcomeTally tally_of(const RunState& run) {
  return {{run.run_infections, run.run_hospitalizations, run.run_deaths},
          {run.infections_by_age_group, run.hospitalizations_by_age_group, run.deaths_by_age_group}};
}

/// What happened between `base` and `now`.
inline OutcomeTally difference(const OutcomeTally& now, const OutcomeTally& base) {
  OutcomeTally d;
  for (const Outcome o : kOutcomes) {
    d.total[o] = now.total[o] - base.total[o];
    for (int g = 1; g <= kAgeGroups; ++g)
      d.by_age_group[o][g] = now.by_age_group[o][g] - base.by_age_group[o][g];
  }
  return d;
}

}  // namespace orvane
