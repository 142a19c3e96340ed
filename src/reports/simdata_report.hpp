#pragma once
// simdata.out: one line per simulation with its attack rates and its length in days.

#include <cstdio>
#include <vector>

#include "reports/attack_rates.hpp"

namespace orvane {

void write_simdata(std::FILE* f, const std::vector<SimulationResult>& results);

}  // namespace orvane
