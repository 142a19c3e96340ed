#pragma once
// Observations made by the programs themselves at known parameter values: the targets of the recovery
// test, the coverage benchmark and the shipped example.

#include <cstdint>
#include <string>
#include <vector>

#include "fit_runs.hpp"

namespace orvane::fit {

/// Runs `setup.program` once with `values` (one per parameter of `setup`) and the simulation seed `seed`,
/// as a batch of its own in `setup.out`, and returns a target table with `setup.target`'s columns over every
/// day (or week) of the run. With a `reported` parameter, each count is thinned binomially with that share
/// (draws from `seed`). Throws FitError when the run fails.
std::string synthetic_target(const FitSetup& setup, const std::vector<double>& values, std::uint32_t seed,
                             const sweep::Programs& programs);

}  // namespace orvane::fit
