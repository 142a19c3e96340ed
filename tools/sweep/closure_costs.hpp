#pragma once
// What school closures cost in each simulation of a run, from the "Closing" lines that either program
// prints on standard output for every school closed on every day.

#include <filesystem>
#include <optional>
#include <vector>

namespace orvane::sweep {

struct ClosureCosts {
  std::optional<int> first_day;  ///< the first day any school was closed; none when none closed
  int schools = 0;               ///< schools closed on at least one day
  int school_days = 0;           ///< days closed, summed over the schools
};

/// One entry per simulation, in order, from a run's standard output (`stdout_file`): the lines
/// "Closing <school> on day <d>" of a simulation come before its progress line. Throws PlanError when the
/// file cannot be read or does not hold `simulations` progress lines.
std::vector<ClosureCosts> read_closure_costs(const std::filesystem::path& stdout_file,
                                             std::size_t simulations);

}  // namespace orvane::sweep
