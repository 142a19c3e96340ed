// simdata.out.
#include "reports/simdata_report.hpp"

namespace orvane {

// Writes one tab-separated line per stored result, in stored order, under the heading; an empty
// vector gives the heading alone.
void write_simdata(std::FILE* f, const std::vector<SimulationResult>& results) {
  std::fprintf(f, "UNVAC\t\tVAC\t\tOVERALL\tDAYS\n");
  for (const SimulationResult& r : results)
    std::fprintf(f, "%f\t%f\t%f\t%i\n", r.attack_unvaccinated, r.attack_vaccinated, r.attack_overall, r.days);
}

}  // namespace orvane
