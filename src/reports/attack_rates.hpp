#pragma once
// The end-of-run accounting behind summary.out and simdata.out: each simulation's attack rates,
// the attack rates by age class summed over the simulations, and the nursing-home outcomes.

#include <array>
#include <cstdint>
#include <vector>

#include "config/model_sizes.hpp"
#include "engine/run_state.hpp"
#include "population/community.hpp"

namespace orvane {

/// The outcome of one simulation, for the final statistics.
struct SimulationResult {
  double attack_unvaccinated = 0;
  double attack_vaccinated = 0;
  double attack_overall = 0;
  std::int32_t days = 0;
};

/// One age class's attack rates, summed over the simulations so far.
struct ClassAttackSums {
  double unvaccinated = 0;
  double vaccinated = 0;
  double overall = 0;
};

struct AttackRates {
  explicit AttackRates(std::int32_t simulations) : results(static_cast<std::size_t>(simulations)) {}

  /// Tallies the persons of `community` as simulation `simulation` left them.
  void add_run(const Community& community, const RunState& run, std::int32_t simulation);

  std::vector<SimulationResult> results;                      ///< simulation s at s - 1
  std::array<ClassAttackSums, kAgeClasses + 1> class_sums{};  ///< by age class 1 to 4
  /// Over all simulations: residents whose infection was over, who were ever hospitalized, who died.
  std::int32_t nursing_ill = 0, nursing_hosp = 0, nursing_dead = 0;
};

}  // namespace orvane
