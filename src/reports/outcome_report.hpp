#pragma once
// outcome.out: every person's day of infection in every simulation.

#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/run_state.hpp"
#include "population/community.hpp"

namespace orvane {

class InfectionHistories {
 public:
  InfectionHistories(std::int32_t popsize, std::int32_t simulations);

  /// Keeps each person's infection day as simulation `simulation` left it.
  void record(const RunState& run, std::int32_t simulation);
  /// The histories, person by person.
  void write(std::FILE* f, const Community& community) const;

 private:
  std::int32_t popsize_;
  std::size_t simulations_;
  /// Person i, simulation s at (i - 1) * simulations + s - 1; -1 not infected, 0 initial infective.
  std::vector<std::int16_t> days_;
};

}  // namespace orvane
