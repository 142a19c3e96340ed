/*
 * Counts the school closures of each simulation from a run's standard output, one line at a time.
 * Closing lines add to a running entry, and a progress line closes that entry and starts a fresh
 * one. Closing lines after the last progress line are dropped.
 */
#include "closure_costs.hpp"

#include <cctype>
#include <fstream>
#include <set>
#include <string>

#include "plan.hpp"

namespace orvane::sweep {

std::vector<ClosureCosts> read_closure_costs(const std::filesystem::path& stdout_file,
                                             std::size_t simulations) {
  std::ifstream in(stdout_file, std::ios::binary);
  if (!in) throw PlanError(stdout_file.string() + ": cannot be read");
  std::vector<ClosureCosts> costs;
  ClosureCosts current;
  std::set<std::string> schools;
  std::string line;
  // The first line is the title and is skipped unread, even if it looks like a Closing or progress
  // line.
  bool title = true;
  while (std::getline(in, line)) {
    if (title) {  // the run's title may look like anything
      title = false;
      continue;
    }
    if (line.rfind("Closing ", 0) == 0) {
      const auto on_day = line.rfind(" on day ");
      if (on_day == std::string::npos) continue;
      // Eight characters skip " on day ", so "Closing Elm on day 12" gives day 12.
      const int day = std::atoi(line.c_str() + on_day + 8);
      // Keeps the smallest day seen, whatever order the lines come in.
      if (!current.first_day || day < *current.first_day) current.first_day = day;
      // The set counts each school once, however many days it closed.
      schools.insert(line.substr(8, on_day - 8));
      // Every Closing line adds one, so a school closed on three days adds three.
      ++current.school_days;
      continue;
    }
    // A progress line, "3<TAB>0.159091<TAB>...", ends its simulation.
    std::size_t digits = 0;
    while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits]))) ++digits;
    // Digits followed by a tab; a line of digits only does not end a simulation.
    if (digits > 0 && digits < line.size() && line[digits] == '\t') {
      current.schools = static_cast<int>(schools.size());
      costs.push_back(current);
      current = {};
      schools.clear();
    }
  }
  // Too few or too many progress lines for the expected simulations is an error.
  if (costs.size() != simulations) {
    throw PlanError(stdout_file.string() + ": holds " + std::to_string(costs.size()) +
                    " progress lines for " + std::to_string(simulations) + " simulations");
  }
  return costs;
}

}  // namespace orvane::sweep
