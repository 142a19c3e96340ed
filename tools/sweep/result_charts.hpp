#pragma once
// The sweep's charts, as gnuplot scripts: the epidemic curves, the attack rate of every scenario, and the
// paired differences against the reference.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "charts.hpp"
#include "result_groups.hpp"
#include "statistics.hpp"

namespace orvane::sweep {

/// Daily new infections of every scenario: mean, and band from the fewest to the most.
plot::Chart curves_chart(const std::vector<Group>& groups, plot::ChartSize size);

/// The overall attack rate of every scenario on a categorical axis in plan order: the mean with the 95%
/// interval of the mean, beside it the 2.5-97.5 percentile range of single simulations.
plot::Chart attack_chart(const SweepSetup& setup, const std::vector<Group>& groups, plot::ChartSize size);

/// The paired differences of the attack rate against the reference, with their 95% intervals.
plot::Chart differences_chart(const std::string& reference,
                              const std::vector<std::pair<std::string, std::optional<MeanInterval>>>& attack,
                              plot::ChartSize size);

}  // namespace orvane::sweep
